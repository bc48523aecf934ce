/*
 * Turns the ways a picture reading can fail into exceptions that quote the file's name, their type
 * telling a refused picture from an unreadable file, lack of memory or a cancellation.
 */
#include "PictureChecks.h"

#include "Graphics.h"
#include "PosixFile.h"

#include <string>

void CheckPictureSize(std::int64_t width, std::int64_t height, const String& fileName, std::int64_t maxSide)
{
    // The sides are tested first, so with a limit of 65535 the product stays below 2^32 and cannot
    // overflow. 65535 x 4096 is 268431360 pixels and passes; 65535 x 4097 is 268496895 and is
    // refused.
    if (width > maxSide || height > maxSide || width * height > kMaxPicturePixels)
        throw EInvalidGraphic(Quoted(fileName) + " is " + std::to_string(width) + " x " + std::to_string(height)
                              + " pixels, more than the " + std::to_string(maxSide)
                              + " a side and 268435456 in all that can be read.");
}

void RefuseTruncatedHeaders(const String& fileName)
{
    throw EInvalidGraphic(Quoted(fileName) + " is truncated: it ends inside its headers.");
}

void RefuseTruncatedPixels(const String& fileName)
{
    throw EInvalidGraphic(Quoted(fileName) + " is truncated: its pixel data ends before the last row.");
}

void RefuseTruncated(const String& fileName, ReadingStage stage)
{
    // Needs no else: the call throws, so only the pixel stage gets past it.
    if (stage == ReadingStage::Headers)
        RefuseTruncatedHeaders(fileName);
    RefuseTruncatedPixels(fileName);
}

void RefuseOutOfMemory(const String& fileName)
{
    throw EOutOfMemory("There is not enough memory to read " + Quoted(fileName) + ".");
}

void RefuseUnreadable(const String& fileName, int errorNumber)
{
    throw EFOpenError("Cannot read " + Quoted(fileName) + ": " + SystemReason(errorNumber) + ".");
}

void StopIfAsked(const ReadingProgress& progress, const String& fileName)
{
    // Returns normally until a stop is requested, so it can be called repeatedly during a reading.
    if (progress.StopRequested())
        RefuseCancelled(fileName);
}

void RefuseCancelled(const String& fileName)
{
    throw EAbort("The reading of " + Quoted(fileName) + " was cancelled.");
}
