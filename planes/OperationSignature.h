#pragma once

#include "ChannelPlanes.h"
#include "OpenedPicture.h"

#include <cstdint>

// The parameters of an operation that reads the opened picture while it
// changes the working planes in place: as code, and as the text that tells a
// person how an operation of one's own must read, taken from the same words.
#define PIASKOWNICA_OPERATION_PARAMETERS \
    const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width, std::int32_t height

using OperationWithSource = void(PIASKOWNICA_OPERATION_PARAMETERS);

#define PIASKOWNICA_WORDS_OF(...) #__VA_ARGS__
#define PIASKOWNICA_EXPANDED_WORDS_OF(...) PIASKOWNICA_WORDS_OF(__VA_ARGS__)
inline constexpr char kOperationParametersText[] = PIASKOWNICA_EXPANDED_WORDS_OF(PIASKOWNICA_OPERATION_PARAMETERS);
