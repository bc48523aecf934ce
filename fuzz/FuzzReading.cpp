/*
 * Decodes the input from memory, then, if its head passes the caller's test, from a memory-backed
 * file, and aborts when the two outcomes differ. An outcome holds pixels or a refusal's message,
 * so both readings must accept or refuse alike. One file serves the whole process and is rewritten
 * before each file reading.
 */
#include "FuzzReading.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The outcome of one reading: the pixels, or the refusal's message.
struct Outcome {
    std::string message;
    std::string pixels;

    bool operator==(const Outcome&) const = default;
};

Outcome Pixels(const TBitmap& bitmap)
{
    Outcome outcome;
    // Three bytes a pixel, so a row 5 wide gives 15 and anything past them stays out of the
    // comparison.
    const auto rowBytes = static_cast<std::size_t>(3 * bitmap.Width());
    outcome.pixels.reserve(rowBytes * static_cast<std::size_t>(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y)
        outcome.pixels.append(reinterpret_cast<const char*>(bitmap.ScanLine(y)), rowBytes);
    return outcome;
}

// The input as a file, for LoadFromFile's own path through the reader.
struct InputFile {
    int descriptor;
    std::string path;
};

const InputFile& Input()
{
    static const InputFile file = [] {
        // Never closed, as the path below leads to the file only while this descriptor is open.
        const int descriptor = memfd_create("input", 0);
        if (descriptor < 0)
            std::abort();
        return InputFile{descriptor, "/proc/self/fd/" + std::to_string(descriptor)};
    }();
    return file;
}

void WriteInput(const std::uint8_t* data, std::size_t size)
{
    const int descriptor = Input().descriptor;
    // Emptied first, so that a shorter input keeps no tail of a longer one before it; an empty
    // input needs no write.
    if (ftruncate(descriptor, 0) != 0 || (size && pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size)))
        std::abort();
}

} // namespace

int FuzzReading(const std::uint8_t* data, std::size_t size, MemoryDecoder decode,
                bool (*startsAsKind)(std::span<const std::uint8_t> head))
{
    Outcome fromMemory;
    try {
        fromMemory = Pixels(decode({data, size}, "input"));
    } catch (const EInvalidGraphic& error) {
        fromMemory.message = error.Message().str();
    }
    if (!startsAsKind({data, size}))
        return 0;

    WriteInput(data, size);
    Outcome fromFile;
    TBitmap bitmap;
    try {
        bitmap.LoadFromFile(Input().path);
        fromFile = Pixels(bitmap);
    } catch (const EInvalidGraphic& error) {
        fromFile.message = error.Message().str();
    }
    // The messages name the file each reading was given.
    const auto named = fromFile.message.find(Input().path);
    // The memory reading was named "input", so with the path replaced by that word equal refusals
    // compare equal.
    if (named != std::string::npos)
        fromFile.message.replace(named, Input().path.size(), "input");
    if (!(fromMemory == fromFile)) {
        std::fprintf(stderr, "memory and file readings differ:\n  %s\n  %s\n", fromMemory.message.c_str(),
                     fromFile.message.c_str());
        std::abort();
    }
    return 0;
}
