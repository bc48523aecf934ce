#include "SharedPlanes.h"

#include <Exception.h>
#include <RowTransfer.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kPlanes = 6;

// A file takes in its new pages under one lock of its own, on which the
// cores writing a new picture queue: with each plane cut into this many
// files they mostly write files of their own, and all of them may write
// (window_bench's RunnerFirstPress at 8192² on fifteen cores: 88 ms in one
// file for all six planes on four threads, 42 in a file per plane, 27 in
// eight per plane, and 77 in eight per plane on four threads).
constexpr std::size_t kMostPartsPerPlane = SharedPlanes::kMostFiles / kPlanes;
// A small plane is cut into fewer parts, none under a megabyte: the loops
// split no less across the cores (ParallelFromBytes), and each file costs
// both processes system calls of their own.
constexpr std::size_t kLeastPartBytes = std::size_t{1} << 20;

std::size_t PageBytes()
{
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t DividedRoundingUp(std::size_t number, std::size_t by)
{
    return (number + by - 1) / by;
}

PosixFile NewFile(std::size_t bytes)
{
    PosixFile file(::memfd_create("piaskownica-planes", MFD_CLOEXEC));
    if (!file.IsOpen() || ::ftruncate(file.Descriptor(), static_cast<off_t>(bytes)) != 0)
        throw EOutOfMemory("No shared memory for the operations of one's own: " + SystemReason(errno));
    return file;
}

} // namespace

// Each plane is cut into `parts` files of `partBytes`, whole pages, the last
// holding what is left of the plane, and the planes are `stride` apart, which
// leaves a guard page after each.
struct SharedPlanes::Layout {
    std::size_t parts = 0;
    std::size_t partBytes = 0;
    // The plane's bytes rounded up to whole pages.
    std::size_t planeBytes = 0;
    std::size_t stride = 0;

    std::size_t BytesOfPart(std::size_t part) const { return std::min(partBytes, planeBytes - part * partBytes); }
};

SharedPlanes::Layout SharedPlanes::LayoutOf(std::int32_t width, std::int32_t height)
{
    const std::size_t page = PageBytes();
    const std::size_t pages = DividedRoundingUp(PlanesBytes(1, width, height), page);
    Layout layout;
    layout.planeBytes = pages * page;
    layout.stride = layout.planeBytes + page;
    if (pages == 0)
        return layout;
    const std::size_t parts = std::min(kMostPartsPerPlane, DividedRoundingUp(layout.planeBytes, kLeastPartBytes));
    const std::size_t partPages = DividedRoundingUp(pages, parts);
    layout.parts = DividedRoundingUp(pages, partPages);
    layout.partBytes = partPages * page;
    return layout;
}

SharedPlanes SharedPlanes::Create(const ChannelPlane (&source)[3], std::int32_t width, std::int32_t height)
{
    const Layout layout = LayoutOf(width, height);
    std::vector<PosixFile> files;
    for (int plane = 0; plane < kPlanes; ++plane)
        for (std::size_t part = 0; part < layout.parts; ++part)
            files.push_back(NewFile(layout.BytesOfPart(part)));
    SharedPlanes planes(std::move(files), width, height, Access::Program);
    CopyPlanes(source, planes.Source, width, height, Destination::JustTaken);
    return planes;
}

SharedPlanes SharedPlanes::Map(std::vector<PosixFile> files, std::int32_t width, std::int32_t height, Access access)
{
    return SharedPlanes(std::move(files), width, height, access);
}

SharedPlanes::SharedPlanes(std::vector<PosixFile> files, std::int32_t width, std::int32_t height, Access access)
    : files_(std::move(files)), width_(width), height_(height)
{
    const Layout layout = LayoutOf(width, height);
    MapFiles(layout, access);
    PointRows(layout);
}

void SharedPlanes::MapFiles(const Layout& layout, Access access)
{
    if (files_.size() != kPlanes * layout.parts)
        throw Exception("The shared planes came in a number of files that does not fit the picture.");
    mappedBytes_ = kPlanes * layout.stride;
    // Nothing may be touched but the files mapped over this; the guard pages
    // stay as they are.
    void* mapping = ::mmap(nullptr, mappedBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw EOutOfMemory("The shared planes cannot be mapped: " + SystemReason(errno));
    mapping_ = mapping;
    auto* first = static_cast<std::uint8_t*>(mapping_);
    for (int plane = 0; plane < kPlanes; ++plane) {
        const bool source = plane < 3;
        const int protection = access == Access::Runner && source ? PROT_READ : PROT_READ | PROT_WRITE;
        for (std::size_t part = 0; part < layout.parts; ++part) {
            std::uint8_t* start = first + plane * layout.stride + part * layout.partBytes;
            const int file = files_[plane * layout.parts + part].Descriptor();
            if (::mmap(start, layout.BytesOfPart(part), protection, MAP_SHARED | MAP_FIXED, file, 0) == MAP_FAILED) {
                const int error = errno;
                Release();
                throw EOutOfMemory("The shared planes cannot be mapped: " + SystemReason(error));
            }
        }
    }
}

void SharedPlanes::PointRows(const Layout& layout)
{
    auto* first = static_cast<std::uint8_t*>(mapping_);
    const std::size_t rowCount = static_cast<std::size_t>(height_ > 0 ? height_ : 0);
    rows_.resize(kPlanes * rowCount);
    for (int plane = 0; plane < kPlanes; ++plane) {
        std::uint8_t** rows = rows_.data() + plane * rowCount;
        for (std::size_t y = 0; y < rowCount; ++y)
            rows[y] = first + plane * layout.stride + y * static_cast<std::size_t>(width_);
        (plane < 3 ? Source[plane] : Work[plane - 3]) = rows;
    }
}

void SharedPlanes::TakePagesIn()
{
    const std::size_t bytes = PlanesBytes(1, width_, height_);
    if (bytes == 0)
        return;
    for (int k = 0; k < 3; ++k) {
        ::madvise(Source[k][0], bytes, MADV_POPULATE_READ);
        ::madvise(Work[k][0], bytes, MADV_POPULATE_WRITE);
    }
    workPages_ = WorkPages::Written;
}

void SharedPlanes::CopyIntoWork(const ChannelPlane (&from)[3])
{
    const Destination destination = workPages_ == WorkPages::New ? Destination::JustTaken : Destination::WrittenBefore;
    CopyPlanes(from, Work, width_, height_, destination);
    workPages_ = WorkPages::Written;
}

SharedPlanes::SharedPlanes(SharedPlanes&& other) noexcept
{
    *this = std::move(other);
}

SharedPlanes& SharedPlanes::operator=(SharedPlanes&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    files_ = std::move(other.files_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappedBytes_ = std::exchange(other.mappedBytes_, 0);
    rows_ = std::move(other.rows_);
    workPages_ = std::exchange(other.workPages_, WorkPages::New);
    for (int k = 0; k < 3; ++k) {
        Source[k] = std::exchange(other.Source[k], nullptr);
        Work[k] = std::exchange(other.Work[k], nullptr);
    }
    return *this;
}

SharedPlanes::~SharedPlanes()
{
    Release();
}

void SharedPlanes::Release()
{
    if (mapping_)
        ::munmap(mapping_, mappedBytes_);
    mapping_ = nullptr;
    mappedBytes_ = 0;
    rows_.clear();
    for (int k = 0; k < 3; ++k)
        Source[k] = Work[k] = nullptr;
}
