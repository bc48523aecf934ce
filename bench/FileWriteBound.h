#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// The bound of a save of `size` bytes: as many bytes written to the new file
// `path` and flushed to the disk, then its folder flushed, as a save flushes
// its file and the name it gets. False when the file could not be written.
bool WriteAndFlush(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size);
