#pragma once

#include "Graphics.h"
#include "String.h"

#include <cstdint>
#include <vector>

// What a picture file's headers say, before any pixel is read.
struct PictureInfo {
    int Width = 0;
    int Height = 0;
    // For people: the picture's kind, e.g. "24-bit BMP".
    String Kind;
};

// Follows one reading as its rows arrive, and may stop it. Its functions are
// called on the reading's own thread, often: they must be cheap.
class ReadingProgress {
public:
    virtual ~ReadingProgress() = default;
    // `done` of `inAll` steps of the reading are behind it (rows, or rows of
    // each pass for a file that delivers its picture in several passes).
    virtual void Advanced(std::int64_t done, std::int64_t inAll) = 0;
    // True once the reading is to stop; the reader then raises EAbort. Every
    // stage of a reading asks between reads of at most a megabyte and at
    // least every few milliseconds of its work.
    virtual bool StopRequested() const = 0;
    // The headers have been read and checked: the picture has `pixels`
    // pixels.
    virtual void Sized(std::int64_t /*pixels*/) {}
    // The reading now holds `bytes` of memory for this picture, more than
    // ever before in it: the reader's buffers, the decoding library's and
    // the bitmap's rows written so far, as the reader counts them.
    virtual void Holding(std::int64_t /*bytes*/) {}
};

// A reading that nobody follows: it never stops.
class UnfollowedReading final : public ReadingProgress {
public:
    void Advanced(std::int64_t, std::int64_t) override {}
    bool StopRequested() const override { return false; }
};

// Reads the picture in `fileName`, of any kind this program opens, into a
// new 24-bit bitmap. Raises EFOpenError for a file that cannot be opened or
// read and EInvalidGraphic for one it refuses, each naming the file and the
// cause.
TBitmap ReadPictureFile(const String& fileName);
// The same, telling `progress` how far it has come and stopping with EAbort
// when it asks.
TBitmap ReadPictureFile(const String& fileName, ReadingProgress& progress);

// The size and kind of the picture in `fileName`, from its headers alone,
// refused as ReadPictureFile would refuse those headers.
PictureInfo ReadPictureInfo(const String& fileName);
// The same, stopping with EAbort when `progress` asks.
PictureInfo ReadPictureInfo(const String& fileName, ReadingProgress& progress);

// The filters of a file dialog that offers what ReadPictureFile opens: every
// kind of picture at once, each kind by itself, then every file.
std::vector<String> PictureFileFilters();
