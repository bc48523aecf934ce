#pragma once

#include <ChannelPlanes.h>

#include <PosixFile.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The opened picture's planes and a run's working planes in one shared
// memory file, which the program and the operation runner both map: the
// program writes the source once per open and reads the result, the runner
// starts its working planes from the source and runs the operation on them.
// Each of the six planes starts on a page of its own, with a page between
// planes that neither may touch, so that a run past a plane's last row stops
// with a fault instead of reaching the next plane.
class SharedPlanes {
public:
    // Who maps the file: the program reads and writes it all; the runner
    // reads the source and writes only the working planes.
    enum class Access { Program, Runner };

    // A new shared memory file of width x height planes, mapped for the
    // program, with `source` copied into its source planes. The working
    // planes are left for the runner's first run to write, so that each page
    // is written once. Raises EOutOfMemory when the system cannot give the
    // memory.
    static SharedPlanes Create(const ChannelPlane (&source)[3], std::int32_t width, std::int32_t height);
    // Maps a file made by Create and handed over as `file`.
    static SharedPlanes Map(PosixFile file, std::int32_t width, std::int32_t height, Access access);

    SharedPlanes() = default;
    SharedPlanes(SharedPlanes&& other) noexcept;
    SharedPlanes& operator=(SharedPlanes&& other) noexcept;
    ~SharedPlanes();

    bool IsMapped() const { return mapping_ != nullptr; }
    int Descriptor() const { return file_.Descriptor(); }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    // `from` into the working planes, as each run starts them.
    void CopyIntoWork(const ChannelPlane (&from)[3]);

    // Rows of the opened picture, and of the working planes.
    ChannelPlane Source[3] = {};
    ChannelPlane Work[3] = {};

private:
    SharedPlanes(PosixFile file, std::int32_t width, std::int32_t height, Access access);
    void Release();

    PosixFile file_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    void* mapping_ = nullptr;
    std::size_t mappedBytes_ = 0;
    std::vector<std::uint8_t*> rows_;
    // The first copy into the working planes takes their pages in, new to
    // the file unless a runner before this one wrote them.
    enum class WorkPages { New, Written };
    WorkPages workPages_ = WorkPages::New;
};
