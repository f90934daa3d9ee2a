// The body of the area reducer's line kernel, included once per instruction set with ACCUMULATE_NAME naming the
// function. No branches, so that the loop vectorises.

void ACCUMULATE_NAME(const std::uint16_t* samples, float weight, float* sums, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sums[i] += weight * static_cast<float>(samples[i]);
}
