/*
 * Files each warning under the innermost scope; the scopes form a stack linked through `outer_`,
 * so ending them out of order would leave `innermost` pointing wrongly.
 */
#include "Warnings.h"

#include <utility>

namespace {

std::vector<String> keptOutsideScopes;
WarningScope* innermost = nullptr;

} // namespace

void Warn(const String& message)
{
    (innermost ? innermost->kept_ : keptOutsideScopes).push_back(message);
}

std::vector<String> TakeWarnings()
{
    return std::exchange(keptOutsideScopes, {});
}

WarningScope::WarningScope() : outer_(std::exchange(innermost, this)) {}

WarningScope::~WarningScope()
{
    innermost = outer_;
}

std::vector<String> WarningScope::Take()
{
    return std::exchange(kept_, {});
}
