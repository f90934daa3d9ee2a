// The body of the quantising kernel, included once per instruction set with QUANTISE_NAME naming the function.
// No branches, so that the loop vectorises; plain float arithmetic (nothing fuses), so every form gives the
// same bits.

void QUANTISE_NAME(const float* in, std::uint16_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        float v = in[i] > 0.0f ? in[i] : 0.0f;
        v = v < 1.0f ? v : 1.0f;
        out[i] = static_cast<std::uint16_t>(static_cast<std::int32_t>(v * 65535.0f + 0.5f));
    }
}
