/*
 * Times memcpy between two vectors whose filling touches every page before the clock starts.
 */
#include "MemcpyBaseline.h"

#include <cstdint>
#include <cstring>
#include <vector>

void MemcpyOfPixelBytes(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(3 * state.range(0) * state.range(0));
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Keeps the compiler from dropping copies whose result nothing reads.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // After the loop, when the iteration count is final.
    SetPixelBytes(state);
}

void SetPixelBytes(benchmark::State& state)
{
    const auto side = static_cast<std::int64_t>(state.range(0));
    state.SetBytesProcessed(state.iterations() * 3 * side * side);
}
