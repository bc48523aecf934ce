#include "RowTransfer.h"

#include <array>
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

#endif

std::vector<RowTransferCode> DetectRowTransfers()
{
    std::vector<RowTransferCode> codes{{"plain", SplitRowPlain, JoinRowPlain}};
#ifdef PLANES_HAVE_SSSE3
    if (__builtin_cpu_supports("ssse3"))
        codes.push_back({"ssse3", SplitRowSsse3, JoinRowSsse3});
#endif
    return codes;
}

} // namespace

std::span<const RowTransferCode> AvailableRowTransfers()
{
    static const std::vector<RowTransferCode> codes = DetectRowTransfers();
    return codes;
}

const RowTransferCode& BestRowTransfer()
{
    static const RowTransferCode& best = AvailableRowTransfers().back();
    return best;
}
