#pragma once

#include <benchmark/benchmark.h>

// memcpy of a picture's 3 x side x side pixel bytes (side = the benchmark's
// argument) between two buffers already in memory: the bound that the plane
// benchmarks are measured against.
void MemcpyOfPixelBytes(benchmark::State& state);
// The same, in rows of 3 x side bytes split over the threads that the loops
// split across the cores use.
void MemcpyOfPixelBytesSplit(benchmark::State& state);

// Counts 3 x side x side bytes for each iteration.
void SetPixelBytes(benchmark::State& state);
