#pragma once

#include <ChannelPlanes.h>

#include <cstdint>
#include <optional>
#include <vector>

// The row pointers that one run of an operation gets, laid anew for the run
// over rows of its own (the homes): whatever the operation does to the
// pointers ends with the run. Its result is read through the pointers as the
// operation left them, so that a flip written as a swap of row pointers
// shows flipped.
class RunRows {
public:
    // `homes`: three planes of `height` rows of `width` bytes.
    RunRows(const ChannelPlane (&homes)[3], std::int32_t width, std::int32_t height);

    // The planes the operation gets.
    const ChannelPlane (&Planes() const)[3] { return planes_; }
    // Whether a pointer points elsewhere than where it was laid.
    bool Moved() const { return pointers_ != homes_; }

    // A pointer left elsewhere than at a home row: its plane and row.
    struct Stray {
        int Plane;
        std::int32_t Row;
    };
    // The first such pointer, planes in order and rows from the top.
    std::optional<Stray> FirstStray() const;

    // Writes the result into `into`: row y of plane k is the home row that
    // the operation left pointer y of plane k at. `into` may be the homes
    // themselves. None of the pointers may be stray.
    void Gather(const ChannelPlane (&into)[3]) const;

private:
    // The home row's place among all 3 x height, for each pointer.
    std::vector<std::int64_t> HomesOfPointers() const;

    std::int32_t width_;
    std::int32_t height_;
    std::vector<std::uint8_t*> homes_;
    std::vector<std::uint8_t*> pointers_;
    ChannelPlane planes_[3] = {};
};
