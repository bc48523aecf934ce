/*
 * Runs DecodeBmp on every input, and the file loader too on those starting with "BM".
 */
#include "FuzzReading.h"

#include <BmpReader.h>

namespace {

bool StartsAsBmp(std::span<const std::uint8_t> head)
{
    // The size is tested first, so shorter input is never indexed.
    return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzReading(data, size, DecodeBmp, StartsAsBmp);
}
