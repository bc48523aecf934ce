/*
 * Runs DecodeJpeg on every input, and the file loader where HasJpegSignature agrees.
 */
#include "FuzzReading.h"

#include <JpegReader.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzReading(data, size, DecodeJpeg, HasJpegSignature);
}
