#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// When a buffer's memory is taken.
enum class PixelPages {
    // At once, its pages touched across the cores: for a filler that has
    // every byte in hand, as a file that holds its rows does.
    TakenAtOnce,
    // Page by page as the filler first writes them, every byte 0 until then:
    // for a decoder whose rows arrive one by one, so that a file that holds
    // far fewer rows than it claims costs only the rows it has. A filler
    // that writes a part at a time across the cores takes each part's pages
    // just before writing it (TakePages): they are then still in the cache
    // as it writes them.
    TakenAsWritten,
};

// Gives the pages under bytes..bytes+size their memory now, as writing them
// would, but without writing: the bytes stay as they are, also those of the
// pages' other parts, which other threads may be writing meanwhile. Where the
// system cannot do so, the pages are taken as they are first written.
void TakePages(std::uint8_t* bytes, std::size_t size);

// A block of pixel bytes. Taken at once, they are not initialised: whoever
// fills it writes every byte, so a large picture's pages are touched only
// once.
class PixelBuffer {
public:
    PixelBuffer() = default;
    explicit PixelBuffer(std::size_t size, PixelPages pages = PixelPages::TakenAtOnce);

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    struct Release {
        std::size_t size;
        void operator()(std::uint8_t* bytes) const;
    };
    std::unique_ptr<std::uint8_t[], Release> bytes_{nullptr, Release{0}};
    std::size_t size_ = 0;
};
