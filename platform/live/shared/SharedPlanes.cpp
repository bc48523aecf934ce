#include "SharedPlanes.h"

#include <Exception.h>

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

} // namespace

SharedPlanes SharedPlanes::Create(std::int32_t width, std::int32_t height)
{
    PosixFile file(::memfd_create("piaskownica-planes", MFD_CLOEXEC));
    if (!file.IsOpen())
        throw EOutOfMemory("No shared memory for the operations of one's own: " + SystemReason(errno));
    if (::ftruncate(file.Descriptor(), static_cast<off_t>(6 * PlaneStride(width, height))) != 0)
        throw EOutOfMemory("No shared memory for the operations of one's own: " + SystemReason(errno));
    return SharedPlanes(std::move(file), width, height, Access::Program);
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
        // The runner's pages are all in its tables before the first run, so
        // that a run does not take its page faults (on older kernels, it does).
        if (planeBytes > 0 && access == Access::Runner)
            ::madvise(start, planeBytes, source ? MADV_POPULATE_READ : MADV_POPULATE_WRITE);
        std::uint8_t** rows = rows_.data() + plane * rowCount;
        for (std::size_t y = 0; y < rowCount; ++y)
            rows[y] = start + y * static_cast<std::size_t>(width);
        (source ? Source[plane] : Work[plane - 3]) = rows;
    }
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
