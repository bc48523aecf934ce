#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A block of pixel bytes that are not initialised: whoever fills it writes
// every byte, so a large picture's pages are touched only once.
class PixelBuffer {
public:
    PixelBuffer() = default;
    explicit PixelBuffer(std::size_t size);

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
