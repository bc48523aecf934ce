#pragma once

#include "OpenedPicture.h"
#include "PlaneOperations.h"

#include <cstdint>

// The README's examples of an operation of one's own, built, tested and
// measured here so that the recipe stays true. No button runs them; in a
// namespace of their own, so that a person's copy in PlaneOperations.cpp
// does not clash with them.
namespace recipe {

// Every channel becomes 255 minus itself.
void ApplyInvert(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height);
// The same, with the rows split across the cores.
void ApplyInvertInParallel(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height);

// The picture fades from black at its left edge to its own pixels at the right.
void ApplyFadeFromLeft(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height);

// Each channel becomes the mean of the 3 x 3 pixels of the opened picture
// around it, truncated; past the edges the edge pixels count again. Split
// across the cores.
void ApplyBoxBlur(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                  std::int32_t height);

// The same blur as it would be written without a reach: ForEachPixel with
// the opened picture captured, each of its 27 reads clamped to the picture;
// on one thread. For the benchmarks, beside the blur above.
void ApplyBoxBlurWithoutReach(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                              std::int32_t height);

// Each channel becomes the strength of the edge through it: the length of
// the Sobel gradient over the 3 x 3 pixels around it, truncated, at most
// 255; past the edges the edge pixels count again. Split across the cores.
void ApplySobelEdges(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                     std::int32_t height);

} // namespace recipe
