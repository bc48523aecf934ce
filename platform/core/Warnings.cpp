#include "Warnings.h"

#include <utility>

namespace {

std::vector<String> kept;

} // namespace

void Warn(const String& message)
{
    kept.push_back(message);
}

std::vector<String> TakeWarnings()
{
    return std::exchange(kept, {});
}
