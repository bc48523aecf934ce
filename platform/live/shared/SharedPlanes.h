#pragma once

#include <ChannelPlanes.h>

#include <PosixFile.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The opened picture's planes and a run's working planes in shared memory
// files, which the program and the operation runner both map: the program
// writes the source once per open and reads the result, the runner starts
// its working planes from the source and runs the operation on them. Each
// plane is cut into a few files, one after the other in the mapping, since
// a file takes in its new pages one at a time and the cores writing a new
// picture would otherwise wait on each other. Each of the six planes starts
// on a page of its own, with a page between planes that neither may touch,
// so that a run past a plane's last row stops with a fault instead of
// reaching the next plane.
class SharedPlanes {
public:
    // Who maps the files: the program reads and writes them all; the runner
    // reads the source and writes only the working planes.
    enum class Access { Program, Runner };

    // At most so many files hold the planes of any picture.
    static constexpr std::size_t kMostFiles = 48;

    // New shared memory files of width x height planes, mapped for the
    // program, with `source` copied into its source planes. The working
    // planes are left for the runner's first run to write, so that each page
    // is written once. Raises EOutOfMemory when the system cannot give the
    // memory.
    static SharedPlanes Create(const ChannelPlane (&source)[3], std::int32_t width, std::int32_t height);
    // Maps the files made by Create and handed over as `files`, in the order
    // of Files(). Raises EOutOfMemory when they cannot be mapped, and
    // Exception when they are not as many as such planes have.
    static SharedPlanes Map(std::vector<PosixFile> files, std::int32_t width, std::int32_t height, Access access);

    SharedPlanes() = default;
    SharedPlanes(SharedPlanes&& other) noexcept;
    SharedPlanes& operator=(SharedPlanes&& other) noexcept;
    ~SharedPlanes();

    bool IsMapped() const { return mapping_ != nullptr; }
    // The files, plane by plane and each plane's parts in order.
    const std::vector<PosixFile>& Files() const { return files_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    // Every page of the planes in this process's tables now, the working
    // planes' taken for writing: for a runner that waits in reserve, whose
    // first run then takes no page faults.
    void TakePagesIn();

    // `from` into the working planes, as each run starts them.
    void CopyIntoWork(const ChannelPlane (&from)[3]);

    // Rows of the opened picture, and of the working planes.
    ChannelPlane Source[3] = {};
    ChannelPlane Work[3] = {};

private:
    // Where the planes lie in the mapping and in their files.
    struct Layout;
    static Layout LayoutOf(std::int32_t width, std::int32_t height);

    SharedPlanes(std::vector<PosixFile> files, std::int32_t width, std::int32_t height, Access access);
    void MapFiles(const Layout& layout, Access access);
    void PointRows(const Layout& layout);
    void Release();

    std::vector<PosixFile> files_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    void* mapping_ = nullptr;
    std::size_t mappedBytes_ = 0;
    std::vector<std::uint8_t*> rows_;
    // The first copy into the working planes takes their pages in, new to
    // the files unless a runner before this one wrote them.
    enum class WorkPages { New, Written };
    WorkPages workPages_ = WorkPages::New;
};
