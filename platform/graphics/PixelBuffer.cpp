#include "PixelBuffer.h"

#include <new>

#include <sys/mman.h>

namespace {

// From this size on a buffer is mapped by itself with its pages populated in
// one call: faulting them in one by one as they are first written costs half
// as much again (measured), and a large picture's bytes are all written at
// once anyway. Smaller buffers come from the heap, whose pages are mostly in
// memory already.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

std::uint8_t* Take(std::size_t size)
{
    if (size < kMappedFrom)
        return size ? static_cast<std::uint8_t*>(::operator new(size)) : nullptr;
    void* bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (bytes == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<std::uint8_t*>(bytes);
}

} // namespace

PixelBuffer::PixelBuffer(std::size_t size) : bytes_(Take(size), Release{size}), size_(size) {}

void PixelBuffer::Release::operator()(std::uint8_t* bytes) const
{
    if (size < kMappedFrom)
        ::operator delete(bytes);
    else
        ::munmap(bytes, size);
}
