#pragma once

#include <cstddef>
#include <cstdint>

/// `sums[i] += weight × samples[i]` for `count` samples: the area reducer gathers every line of a frame this way.
/// One form per instruction set, all giving the same bits (a multiply, then an add: nothing fuses);
/// `AccumulateWeighted` runs the best one the processor has.
using AccumulateKernel = void (*)(const std::uint16_t* samples, float weight, float* sums, std::size_t count);

void AccumulateWeighted(const std::uint16_t* samples, float weight, float* sums, std::size_t count);

void AccumulateWeightedBase(const std::uint16_t* samples, float weight, float* sums, std::size_t count);
/// Only where the processor has AVX2.
void AccumulateWeightedAvx2(const std::uint16_t* samples, float weight, float* sums, std::size_t count);
