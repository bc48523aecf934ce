/*
 * Runs DecodePng on every input, and the file loader where BeginsLikePng agrees.
 */
#include "FuzzReading.h"

#include <PngReader.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzReading(data, size, DecodePng, BeginsLikePng);
}
