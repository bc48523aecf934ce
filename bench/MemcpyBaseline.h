#pragma once

#include <benchmark/benchmark.h>

// memcpy of a picture's 3 x side x side pixel bytes (side = the benchmark's
// argument) between two buffers already in memory: the bound that the plane
// benchmarks are measured against.
void MemcpyOfPixelBytes(benchmark::State& state);

// Counts 3 x side x side bytes for each iteration.
void SetPixelBytes(benchmark::State& state);
