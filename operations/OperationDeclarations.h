// What every operation file is compiled with, as if its first lines: the
// helpers an operation is written with, and the one type its function must
// have. A definition of another return type or of C linkage is then the
// compiler's error at its own line. Precompiled by the build with the
// operation files' own flags.
#pragma once

#include <ForEachPixel.h>
#include <OpenedPicture.h>

#include <cstdint>

void Button4Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                      std::int32_t height);
void Button5Operation(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                      std::int32_t height);
