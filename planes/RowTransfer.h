#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Moving one 24-bit bitmap row (blue, green, red bytes per pixel) to and from
// three channel rows of `width` bytes. Only the first 3 * width bytes of the
// bitmap row are read or written.
using SplitRowFunction = void (*)(const std::uint8_t* row, std::uint8_t* blue, std::uint8_t* green,
                                  std::uint8_t* red, std::int32_t width);
using JoinRowFunction = void (*)(const std::uint8_t* blue, const std::uint8_t* green, const std::uint8_t* red,
                                 std::uint8_t* row, std::int32_t width);
// Copying `rows` channel rows (1 to 3) of `width` bytes, from[i] to to[i];
// nothing for width <= 0. Going along the rows side by side keeps more of the
// memory's transfers under way than one row after the other.
using CopyRowsFunction = void (*)(const std::uint8_t* const* from, std::uint8_t* const* to, int rows,
                                  std::int32_t width);

struct RowTransferCode {
    std::string_view name;
    SplitRowFunction split;
    JoinRowFunction join;
    CopyRowsFunction copy;
};

// Where an operation's bytes go: memory written before, or memory just taken,
// whose pages come in zeroed through the caches as they are first written.
enum class Destination { WrittenBefore, JustTaken };

// The fastest code this processor runs for an operation over many rows that
// writes `bytesWritten` bytes in all. Beyond what a processor's caches hold,
// that is code whose joins and copies write around the caches: their lines
// would be evicted before anything reads them again, and writing through the
// caches would first read every line in from memory. Not so for memory just
// taken: there, writing through the caches is faster (measured).
const RowTransferCode& BestRowTransfer(std::size_t bytesWritten,
                                       Destination destination = Destination::WrittenBefore);

// Every variant this processor can run, the plain one first: they give the
// same bytes, which the tests check.
std::span<const RowTransferCode> AvailableRowTransfers();
