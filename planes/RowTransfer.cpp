#include "RowTransfer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLANES_HAVE_SSSE3 1
#endif

namespace {

void SplitRowPlain(const std::uint8_t* row, std::uint8_t* blue, std::uint8_t* green, std::uint8_t* red,
                   std::int32_t width)
{
    for (std::int32_t x = 0; x < width; ++x) {
        blue[x] = row[3 * x];
        green[x] = row[3 * x + 1];
        red[x] = row[3 * x + 2];
    }
}

void JoinRowPlain(const std::uint8_t* blue, const std::uint8_t* green, const std::uint8_t* red, std::uint8_t* row,
                  std::int32_t width)
{
    for (std::int32_t x = 0; x < width; ++x) {
        row[3 * x] = blue[x];
        row[3 * x + 1] = green[x];
        row[3 * x + 2] = red[x];
    }
}

void CopyRowPlain(const std::uint8_t* from, std::uint8_t* to, std::int32_t width)
{
    if (width > 0)
        std::memcpy(to, from, static_cast<std::size_t>(width));
}

void CopyRowsPlain(const std::uint8_t* const* from, std::uint8_t* const* to, int rows, std::int32_t width)
{
    for (int i = 0; i < rows; ++i)
        CopyRowPlain(from[i], to[i], width);
}

#ifdef PLANES_HAVE_SSSE3

// Sixteen pixels are 48 row bytes in three vectors. A shuffle mask picks, for
// each byte of its output, one byte of its input, or none (-1).
using ShuffleMask = std::array<std::int8_t, 16>;

// Channel `channel` of the 16 pixels, as far as row vector `part` holds it.
constexpr ShuffleMask SplitMask(int channel, int part)
{
    ShuffleMask mask{};
    for (int pixel = 0; pixel < 16; ++pixel) {
        const int byte = 3 * pixel + channel - 16 * part;
        mask[pixel] = (byte >= 0 && byte < 16) ? static_cast<std::int8_t>(byte) : -1;
    }
    return mask;
}

// Row vector `part`, as far as channel `channel` fills it.
constexpr ShuffleMask JoinMask(int channel, int part)
{
    ShuffleMask mask{};
    for (int j = 0; j < 16; ++j) {
        const int byte = 16 * part + j;
        mask[j] = byte % 3 == channel ? static_cast<std::int8_t>(byte / 3) : -1;
    }
    return mask;
}

template <class MaskOf>
constexpr std::array<std::array<ShuffleMask, 3>, 3> MaskTable(MaskOf maskOf)
{
    std::array<std::array<ShuffleMask, 3>, 3> table{};
    for (int channel = 0; channel < 3; ++channel)
        for (int part = 0; part < 3; ++part)
            table[channel][part] = maskOf(channel, part);
    return table;
}

constexpr auto SplitMasks = MaskTable(SplitMask);
constexpr auto JoinMasks = MaskTable(JoinMask);

__attribute__((target("ssse3"))) inline __m128i Load(const void* bytes)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
}

__attribute__((target("ssse3"))) inline __m128i Gather(const __m128i (&in)[3], const std::array<ShuffleMask, 3>& masks)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], Load(masks[0].data())),
                                     _mm_shuffle_epi8(in[1], Load(masks[1].data()))),
                        _mm_shuffle_epi8(in[2], Load(masks[2].data())));
}

__attribute__((target("ssse3"))) void SplitRowSsse3(const std::uint8_t* row, std::uint8_t* blue,
                                                     std::uint8_t* green, std::uint8_t* red, std::int32_t width)
{
    std::uint8_t* const channels[3] = {blue, green, red};
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const std::uint8_t* pixels = row + 3 * x;
        const __m128i in[3] = {Load(pixels), Load(pixels + 16), Load(pixels + 32)};
        for (int channel = 0; channel < 3; ++channel)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(channels[channel] + x), Gather(in, SplitMasks[channel]));
    }
    SplitRowPlain(row + 3 * x, blue + x, green + x, red + x, width - x);
}

__attribute__((target("ssse3"))) void JoinRowSsse3(const std::uint8_t* blue, const std::uint8_t* green,
                                                    const std::uint8_t* red, std::uint8_t* row, std::int32_t width)
{
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i in[3] = {Load(blue + x), Load(green + x), Load(red + x)};
        std::uint8_t* pixels = row + 3 * x;
        for (int part = 0; part < 3; ++part) {
            const std::array<ShuffleMask, 3> masks = {JoinMasks[0][part], JoinMasks[1][part], JoinMasks[2][part]};
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 16 * part), Gather(in, masks));
        }
    }
    JoinRowPlain(blue + x, green + x, red + x, row + 3 * x, width - x);
}

// Writing around the caches takes 32-byte stores to 32-byte aligned
// addresses; each row is complete, also for other threads, when its function
// returns (measured: no slower than one fence after the last row).

std::int32_t BytesToAlignment(const std::uint8_t* at)
{
    return static_cast<std::int32_t>((32 - reinterpret_cast<std::uintptr_t>(at) % 32) % 32);
}

__attribute__((target("avx2"))) inline void StreamStore(std::uint8_t* at, __m256i bytes)
{
    _mm256_stream_si256(reinterpret_cast<__m256i*>(at), bytes);
}

// Two blocks of 16 pixels at once, one in each 128-bit lane, where the
// shuffles work as they do on 16 bytes.
__attribute__((target("avx2"))) void JoinRowAvx2AroundCaches(const std::uint8_t* blue, const std::uint8_t* green,
                                                              const std::uint8_t* red, std::uint8_t* row,
                                                              std::int32_t width)
{
    // Pixels start every 3 bytes, so of the first 32 exactly one starts on
    // an aligned address; 11 is the inverse of 3 modulo 32. The ones before
    // it are joined one by one.
    std::int32_t x = std::min(BytesToAlignment(row) * 11 % 32, std::max(width, 0));
    JoinRowPlain(blue, green, red, row, x);
    __m256i masks[3][3];
    for (int part = 0; part < 3; ++part)
        for (int channel = 0; channel < 3; ++channel)
            masks[part][channel] = _mm256_broadcastsi128_si256(Load(JoinMasks[channel][part].data()));
    for (; x + 32 <= width; x += 32) {
        const __m256i in[3] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(blue + x)),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(green + x)),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(red + x))};
        __m256i parts[3];
        for (int part = 0; part < 3; ++part)
            parts[part] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(in[0], masks[part][0]),
                                                          _mm256_shuffle_epi8(in[1], masks[part][1])),
                                          _mm256_shuffle_epi8(in[2], masks[part][2]));
        // Lane 0 holds the first block's three row vectors, lane 1 the
        // second's: the 96 bytes in row order.
        std::uint8_t* pixels = row + 3 * x;
        StreamStore(pixels, _mm256_permute2x128_si256(parts[0], parts[1], 0x20));
        StreamStore(pixels + 32, _mm256_permute2x128_si256(parts[2], parts[0], 0x30));
        StreamStore(pixels + 64, _mm256_permute2x128_si256(parts[1], parts[2], 0x31));
    }
    JoinRowPlain(blue + x, green + x, red + x, row + 3 * x, width - x);
    _mm_sfence();
}

template <int Rows>
__attribute__((target("avx2"))) void CopyRowsAvx2AroundCaches(const std::uint8_t* const* from,
                                                               std::uint8_t* const* to, std::int32_t width)
{
    // Each row has its own head up to its first aligned address, then as many
    // blocks as all rows have room for, then its own tail.
    std::int32_t start[Rows];
    std::int32_t blocks = std::max(width, 0) / 32;
    for (int i = 0; i < Rows; ++i) {
        start[i] = std::min(BytesToAlignment(to[i]), std::max(width, 0));
        CopyRowPlain(from[i], to[i], start[i]);
        blocks = std::min(blocks, (width - start[i]) / 32);
    }
    for (std::int32_t block = 0; block < blocks; ++block)
        for (int i = 0; i < Rows; ++i) {
            const std::int32_t x = start[i] + 32 * block;
            StreamStore(to[i] + x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[i] + x)));
        }
    for (int i = 0; i < Rows; ++i) {
        const std::int32_t x = start[i] + 32 * blocks;
        CopyRowPlain(from[i] + x, to[i] + x, width - x);
    }
    _mm_sfence();
}

void CopyRowsAvx2AroundCaches(const std::uint8_t* const* from, std::uint8_t* const* to, int rows,
                              std::int32_t width)
{
    switch (rows) {
    case 1:
        return CopyRowsAvx2AroundCaches<1>(from, to, width);
    case 2:
        return CopyRowsAvx2AroundCaches<2>(from, to, width);
    default:
        return CopyRowsAvx2AroundCaches<3>(from, to, width);
    }
}

#endif

struct DetectedRowTransfers {
    std::vector<RowTransferCode> codes;
    std::size_t throughCaches;  // the fastest that writes through the caches
    std::size_t aroundCaches;   // the fastest for operations larger than the caches
};

DetectedRowTransfers DetectRowTransfers()
{
    DetectedRowTransfers detected{{{"plain", SplitRowPlain, JoinRowPlain, CopyRowsPlain}}, 0, 0};
#ifdef PLANES_HAVE_SSSE3
    if (__builtin_cpu_supports("ssse3")) {
        detected.codes.push_back({"ssse3", SplitRowSsse3, JoinRowSsse3, CopyRowsPlain});
        detected.throughCaches = detected.aroundCaches = detected.codes.size() - 1;
    }
    if (__builtin_cpu_supports("avx2")) {
        detected.codes.push_back(
            {"avx2 around the caches", SplitRowSsse3, JoinRowAvx2AroundCaches, CopyRowsAvx2AroundCaches});
        detected.aroundCaches = detected.codes.size() - 1;
    }
#endif
    return detected;
}

const DetectedRowTransfers& Detected()
{
    static const DetectedRowTransfers detected = DetectRowTransfers();
    return detected;
}

// Joins and copies of one operation that writes more than this go around the
// caches: more than a desktop processor's last-level cache holds.
constexpr std::size_t kAroundCachesFrom = std::size_t{16} << 20;

} // namespace

std::span<const RowTransferCode> AvailableRowTransfers()
{
    return Detected().codes;
}

const RowTransferCode& BestRowTransfer(std::size_t bytesWritten, Destination destination)
{
    const DetectedRowTransfers& detected = Detected();
    const bool aroundCaches = bytesWritten > kAroundCachesFrom && destination == Destination::WrittenBefore;
    return detected.codes[aroundCaches ? detected.aroundCaches : detected.throughCaches];
}
