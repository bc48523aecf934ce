#pragma once

#include <Graphics.h>
#include <String.h>

#include <cstddef>
#include <cstdint>
#include <span>

// One picture reader's decoding of bytes in memory, as the fuzzers drive it.
using MemoryDecoder = TBitmap (*)(std::span<const std::uint8_t> file, const String& fileName);

// Reads the input both from memory with `decode` and from a file with
// TBitmap::LoadFromFile, when `startsAsKind` says the file would reach the
// same reader. Refusing is fine; any other exception, a sanitizer report, or
// the two readings disagreeing is a finding.
int FuzzReading(const std::uint8_t* data, std::size_t size, MemoryDecoder decode,
                bool (*startsAsKind)(std::span<const std::uint8_t> head));
