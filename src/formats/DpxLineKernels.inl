// The bodies of the DPX line kernels, included once per instruction set with DPX_KERNEL(name) naming each
// function. Loops without branches, a byte order fixed for each, so that they vectorise; integer shifts, one
// exact conversion and one division per sample, so every form gives the same bits. Builtins only: an inline
// function of the standard library would be made once per instruction set and merged by the linker.

namespace {

template <bool kSwap>
inline std::uint32_t LoadWord(const std::uint8_t* p) {
    std::uint32_t w;
    __builtin_memcpy(&w, p, 4);
    return kSwap ? __builtin_bswap32(w) : w;
}

template <bool kSwap>
inline void StoreWord(std::uint8_t* p, std::uint32_t w) {
    if (kSwap) w = __builtin_bswap32(w);
    __builtin_memcpy(p, &w, 4);
}

// A 10-bit sample widened to 16 bits by repeating its top bits, over 65535 (below 2^16: exact as a float).
inline float Widened(std::uint32_t sample) {
    return static_cast<float>(static_cast<std::int32_t>(sample << 6 | sample >> 4)) / 65535.0f;
}

// v × 1023 / 65535, rounded to nearest.
inline std::uint32_t To10(std::uint32_t v) {
    return (v * 2046u + 65535u) / 131070u;
}

template <bool kSwap>
void Import(const std::uint8_t* words, float* rgba, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t w = LoadWord<kSwap>(words + 4 * x);
        rgba[4 * x] = Widened(w >> 22 & 0x3FF);
        rgba[4 * x + 1] = Widened(w >> 12 & 0x3FF);
        rgba[4 * x + 2] = Widened(w >> 2 & 0x3FF);
        rgba[4 * x + 3] = 1.0f;
    }
}

template <bool kSwap>
void Export(const std::uint16_t* rgba, std::uint8_t* words, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t r = To10(rgba[4 * x]), g = To10(rgba[4 * x + 1]), b = To10(rgba[4 * x + 2]);
        StoreWord<kSwap>(words + 4 * x, r << 22 | g << 12 | b << 2);
    }
}

}  // namespace

void DPX_KERNEL(ImportDpxWords10)(const std::uint8_t* words, float* rgba, std::size_t width, bool swap) {
    swap ? Import<true>(words, rgba, width) : Import<false>(words, rgba, width);
}

void DPX_KERNEL(ExportDpxWords10)(const std::uint16_t* rgba, std::uint8_t* words, std::size_t width, bool swap) {
    swap ? Export<true>(rgba, words, width) : Export<false>(rgba, words, width);
}
