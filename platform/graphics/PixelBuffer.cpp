#include "PixelBuffer.h"

#include <ParallelRows.h>

#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// From this size on a buffer is mapped by itself and its pages are faulted in
// at once: faulting them in one by one as the filler first writes them costs
// half as much again (measured), and a large picture's bytes are all written
// at once anyway. Smaller buffers come from the heap, whose pages are mostly
// in memory already.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

// One write to each page gives it its memory; the kernel takes the faults of
// several threads at the same time, where MAP_POPULATE populates on one.
void TouchPages(std::uint8_t* bytes, std::size_t size)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto pages = static_cast<std::int64_t>((size + page - 1) / page);
    ForEachRowRangeInParallel(pages, size, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t p = begin; p < end; ++p)
            bytes[static_cast<std::size_t>(p) * page] = 0;
    });
}

std::uint8_t* Take(std::size_t size, PixelPages pages)
{
    const bool atOnce = pages == PixelPages::TakenAtOnce;
    if (size < kMappedFrom) {
        auto* bytes = size ? static_cast<std::uint8_t*>(::operator new(size)) : nullptr;
        if (!atOnce && size)
            std::memset(bytes, 0, size);
        return bytes;
    }
    // On one thread, the kernel populates the pages faster than one fault
    // per page would.
    const bool split = atOnce && SplitsAcrossCores(size);
    const bool populate = atOnce && !split;
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* bytes = static_cast<std::uint8_t*>(mapped);
    if (split)
        TouchPages(bytes, size);
    return bytes;
}

} // namespace

PixelBuffer::PixelBuffer(std::size_t size, PixelPages pages) : bytes_(Take(size, pages), Release{size}), size_(size) {}

void PixelBuffer::Release::operator()(std::uint8_t* bytes) const
{
    if (size < kMappedFrom)
        ::operator delete(bytes);
    else
        ::munmap(bytes, size);
}
