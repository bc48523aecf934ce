#pragma once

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

struct RowTransferCode {
    std::string_view name;
    SplitRowFunction split;
    JoinRowFunction join;
};

// The fastest code this processor runs.
const RowTransferCode& BestRowTransfer();

// Every variant this processor can run, the plain one first: they give the
// same bytes, which the tests check.
std::span<const RowTransferCode> AvailableRowTransfers();
