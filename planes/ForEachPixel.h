#pragma once

#include "ChannelPlanes.h"
#include "OpenedPicture.h"

#include <ParallelRows.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

// Applies `operation` to every pixel of the three working planes (0 blue,
// 1 green, 2 red), one after the other: rows from the top, and within a row
// the columns from the left. The operation takes references to the pixel's
// three bytes and changes them in place, either as
//     operation(blue, green, red)
// or, when it depends on where the pixel is, as
//     operation(x, y, blue, green, red).
//
// Why a helper rather than a loop over plane[k][y][x]: a byte store may alias
// any memory, so in such a loop the compiler reloads plane[k][y] for every
// byte and gives up vectorising. Here each row's three addresses are taken
// once, into locals that no store can reach, and the loop over a row has the
// shape the compiler vectorises.
//
// ForEachPixelOfRows does it for rows firstRow..endRow-1 alone.
template <class Operation>
void ForEachPixelOfRows(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t firstRow, std::int32_t endRow,
                        Operation& operation)
{
    constexpr bool takesPosition =
        std::is_invocable_v<Operation&, std::int32_t, std::int32_t, std::uint8_t&, std::uint8_t&, std::uint8_t&>;
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        std::uint8_t* const blue = plane[0][y];
        std::uint8_t* const green = plane[1][y];
        std::uint8_t* const red = plane[2][y];
        for (std::int32_t x = 0; x < width; ++x) {
            if constexpr (takesPosition)
                operation(x, y, blue[x], green[x], red[x]);
            else
                operation(blue[x], green[x], red[x]);
        }
    }
}

template <class Operation>
void ForEachPixel(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height, Operation&& operation)
{
    ForEachPixelOfRows(plane, width, 0, height, operation);
}

// As ForEachPixel, but on a large picture the rows are split across the
// cores, done in no set order and at the same time. Only for an operation of
// the pixel alone: its result depends on the pixel's own bytes (and place),
// not on other pixels of the planes nor on anything it shares between calls,
// such as rand().
template <class Operation>
void ForEachPixelInParallel(const ChannelPlane (&plane)[3], std::int32_t width, std::int32_t height,
                            Operation&& operation)
{
    ForEachRowRangeInParallel(height, PlanesBytes(3, width, height), [&](std::int64_t begin, std::int64_t end) {
        ForEachPixelOfRows(plane, width, static_cast<std::int32_t>(begin), static_cast<std::int32_t>(end), operation);
    });
}

// The neighbourhood form, for an operation that reads the opened picture
// around its pixel (blur, sharpen, edges): `reach` says how far from its own
// pixel it reads, 1 for the 3 x 3 pixels around it. The operation is called
// as
//     operation(source, x, y, blue, green, red)
// and reads through `source` as through an OpenedPicture over the backup
// planes; of the working planes it touches only its own pixel's bytes, which
// it is given. Reads within the reach cost one load: the rows they need are
// taken once per row, and the `reach` pixels at each end of a row read a
// copy of the columns around them, clamped at the edge. The operation is one
// generic function (its `source` a `const auto&`), as the reader it is given
// is of a type of this helper's own.
//
// ForEachPixelAroundOfRows does it for rows firstRow..endRow-1 alone, in the
// order asked for.
enum class PixelOrder { Fixed, Any };

// Pixels begin..end-1 of row y, read through `rows`. Out of line, so that a
// person's operation is compiled once for the pixels near the edges and
// those between, which halves the time its module takes to build; `rows` is
// its own copy, which no store to the planes can change.
template <std::int32_t reach, PixelOrder order, class Operation>
[[gnu::noinline]] void ForEachPixelOfSpan(const RowsAround<reach> rows, const OpenedPicture& source,
                                          std::uint8_t* blue, std::uint8_t* green, std::uint8_t* red,
                                          std::int32_t begin, std::int32_t end, std::int32_t y, Operation& operation)
{
    if constexpr (order == PixelOrder::Any) {
        // Each pixel writes its own bytes of the working planes and reads
        // the backup's, and keeps nothing from one to the next; told so,
        // GCC leaves out the many checks of overlap between the rows that
        // would stop it from working on many pixels at once. An operation
        // in fixed order may keep something, so its loop is left as is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC ivdep
#endif
        for (std::int32_t x = begin; x < end; ++x)
            operation(Neighbourhood<reach>(source, rows, x, y), x, y, blue[x], green[x], red[x]);
    } else {
        for (std::int32_t x = begin; x < end; ++x)
            operation(Neighbourhood<reach>(source, rows, x, y), x, y, blue[x], green[x], red[x]);
    }
}

template <std::int32_t reach, PixelOrder order, class Operation>
void ForEachPixelAroundOfRows(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                              std::int32_t firstRow, std::int32_t endRow, Operation& operation)
{
    const std::int32_t insideBegin = std::min(reach, width);
    const std::int32_t insideEnd = std::max(insideBegin, width - reach);
    typename RowsAround<reach>::EdgeColumns columns;
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        const RowsAround<reach> rows(source, y);
        std::uint8_t* const blue = plane[0][y];
        std::uint8_t* const green = plane[1][y];
        std::uint8_t* const red = plane[2][y];
        const auto nearEdge = [&](std::int32_t begin, std::int32_t end) {
            if (begin < end)
                ForEachPixelOfSpan<reach, order>(RowsAround<reach>(source, rows, begin, end, columns), source, blue,
                                                 green, red, begin, end, y, operation);
        };
        nearEdge(0, insideBegin);
        ForEachPixelOfSpan<reach, order>(rows, source, blue, green, red, insideBegin, insideEnd, y, operation);
        nearEdge(insideEnd, width);
    }
}

// One pixel after the other, rows from the top and columns from the left,
// as ForEachPixel above: for an operation that calls rand() or keeps
// something between calls. The compiler does not work on many of its pixels
// at once.
template <std::int32_t reach, class Operation>
void ForEachPixel(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                  std::int32_t height, Operation&& operation)
{
    ForEachPixelAroundOfRows<reach, PixelOrder::Fixed>(plane, source, width, 0, height, operation);
}

// Split across the cores as ForEachPixelInParallel above. Only for an
// operation whose result depends on `source`, its pixel's own bytes and its
// place, not on other pixels of the planes nor on anything it keeps between
// calls, such as rand().
template <std::int32_t reach, class Operation>
void ForEachPixelInParallel(const ChannelPlane (&plane)[3], const OpenedPicture& source, std::int32_t width,
                            std::int32_t height, Operation&& operation)
{
    ForEachRowRangeInParallel(height, PlanesBytes(3, width, height), [&](std::int64_t begin, std::int64_t end) {
        ForEachPixelAroundOfRows<reach, PixelOrder::Any>(plane, source, width, static_cast<std::int32_t>(begin),
                                                         static_cast<std::int32_t>(end), operation);
    });
}
