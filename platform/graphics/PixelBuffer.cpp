#include "PixelBuffer.h"

#include <ParallelRows.h>

#include <algorithm>
#include <cstdint>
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

std::size_t PageSize()
{
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// True once the page tables under bytes..bytes+size are filled, writable. One
// call fills a part's pages with far fewer trips into the kernel than a fault
// per page: 192 MB across 15 cores took about two thirds of the time
// (measured). No byte is written, so the pages' bytes outside the part may be
// another thread's.
bool PopulatePages(std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return true;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes) / PageSize() * PageSize();
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(bytes) + size;
    return ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
}

// Taken across the cores, one part of the pages on each: the kernel fills the
// page tables of several threads at the same time, where MAP_POPULATE fills
// them on one. A kernel that cannot populate (before Linux 5.14) has one
// write to each page instead.
void TakeAllPages(std::uint8_t* bytes, std::size_t size)
{
    const std::size_t page = PageSize();
    const auto pages = static_cast<std::int64_t>((size + page - 1) / page);
    ForEachRowRangeInParallel(pages, size, [&](std::int64_t begin, std::int64_t end) {
        const std::size_t from = static_cast<std::size_t>(begin) * page;
        if (PopulatePages(bytes + from, std::min(size, static_cast<std::size_t>(end) * page) - from))
            return;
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
        TakeAllPages(bytes, size);
    return bytes;
}

} // namespace

void TakePages(std::uint8_t* bytes, std::size_t size)
{
    PopulatePages(bytes, size);
}

PixelBuffer::PixelBuffer(std::size_t size, PixelPages pages) : bytes_(Take(size, pages), Release{size}), size_(size) {}

void PixelBuffer::Release::operator()(std::uint8_t* bytes) const
{
    if (size < kMappedFrom)
        ::operator delete(bytes);
    else
        ::munmap(bytes, size);
}
