/*
 * Allocates pixel memory without clearing it, holds null for a size of zero, and frees it with the
 * matching operator delete.
 */
#include "PixelBuffer.h"

#include <new>

PixelBuffer::PixelBuffer(std::size_t size)
    : bytes_(size ? static_cast<std::uint8_t*>(::operator new(size)) : nullptr, Release{size}),
      size_(size)
{
}

void PixelBuffer::Release::operator()(std::uint8_t* bytes) const
{
    ::operator delete(bytes);
}
