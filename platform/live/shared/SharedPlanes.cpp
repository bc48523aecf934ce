#include "SharedPlanes.h"

#include <Exception.h>
#include <ParallelRows.h>
#include <RowTransfer.h>

#include <cerrno>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace {

std::size_t PageBytes()
{
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// From one plane's first byte to the next one's: the plane rounded up to
// whole pages, and the guard page.
std::size_t PlaneStride(std::int32_t width, std::int32_t height)
{
    const std::size_t page = PageBytes();
    const std::size_t bytes = PlanesBytes(1, width, height);
    return (bytes + page - 1) / page * page + page;
}

// New pages of one shared memory file come into its page cache one at a time,
// under one lock of the file's, on which more threads than this mostly wait
// (window_bench's RunnerFirstPress at 8192² on fifteen cores: 88 ms on four
// threads, 101 on three, 94 on six, 147 on all fifteen).
constexpr int kThreadsTakingSharedPages = 4;

void CopyIntoNewPages(const ChannelPlane (&from)[3], const ChannelPlane (&to)[3], std::int32_t width,
                      std::int32_t height)
{
    WithThreadsAtMost(kThreadsTakingSharedPages,
                      [&] { CopyPlanes(from, to, width, height, Destination::JustTaken); });
}

} // namespace

SharedPlanes SharedPlanes::Create(const ChannelPlane (&source)[3], std::int32_t width, std::int32_t height)
{
    PosixFile file(::memfd_create("piaskownica-planes", MFD_CLOEXEC));
    if (!file.IsOpen())
        throw EOutOfMemory("No shared memory for the operations of one's own: " + SystemReason(errno));
    if (::ftruncate(file.Descriptor(), static_cast<off_t>(6 * PlaneStride(width, height))) != 0)
        throw EOutOfMemory("No shared memory for the operations of one's own: " + SystemReason(errno));
    SharedPlanes planes(std::move(file), width, height, Access::Program);
    CopyIntoNewPages(source, planes.Source, width, height);
    return planes;
}

SharedPlanes SharedPlanes::Map(PosixFile file, std::int32_t width, std::int32_t height, Access access)
{
    return SharedPlanes(std::move(file), width, height, access);
}

SharedPlanes::SharedPlanes(PosixFile file, std::int32_t width, std::int32_t height, Access access)
    : file_(std::move(file)), width_(width), height_(height)
{
    const std::size_t stride = PlaneStride(width, height);
    mappedBytes_ = 6 * stride;
    // Nothing may be touched at first; each plane is then opened for what
    // its user does with it, and the guard pages stay closed.
    void* mapping = ::mmap(nullptr, mappedBytes_, PROT_NONE, MAP_SHARED, file_.Descriptor(), 0);
    if (mapping == MAP_FAILED)
        throw EOutOfMemory("The shared planes cannot be mapped: " + SystemReason(errno));
    mapping_ = mapping;
    auto* first = static_cast<std::uint8_t*>(mapping_);
    const std::size_t planeBytes = PlanesBytes(1, width, height);
    const std::size_t rowCount = static_cast<std::size_t>(height > 0 ? height : 0);
    rows_.resize(6 * rowCount);
    for (int plane = 0; plane < 6; ++plane) {
        std::uint8_t* start = first + plane * stride;
        const bool source = plane < 3;
        const int protection = access == Access::Runner && source ? PROT_READ : PROT_READ | PROT_WRITE;
        if (planeBytes > 0 && ::mprotect(start, planeBytes, protection) != 0) {
            const int error = errno;
            Release();
            throw EOutOfMemory("The shared planes cannot be mapped: " + SystemReason(error));
        }
        std::uint8_t** rows = rows_.data() + plane * rowCount;
        for (std::size_t y = 0; y < rowCount; ++y)
            rows[y] = start + y * static_cast<std::size_t>(width);
        (source ? Source[plane] : Work[plane - 3]) = rows;
    }
}

void SharedPlanes::CopyIntoWork(const ChannelPlane (&from)[3])
{
    if (workPages_ == WorkPages::New)
        CopyIntoNewPages(from, Work, width_, height_);
    else
        CopyPlanes(from, Work, width_, height_, Destination::WrittenBefore);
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
    file_ = std::move(other.file_);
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
