#pragma once

#include <cstdint>
#include <vector>

#include "cpushader/ShaderProgram.h"
#include "cpushader/TextureUnit.h"

/// Pixels per strip: every operation runs over one strip of a row before the next operation starts, so that the
/// loops are long enough to vectorise and the planes of a program stay in the first-level cache.
inline constexpr int kShaderStrip = 128;

/// A program ready to run: its planes mapped onto as few physical planes as liveness allows (uniform planes
/// keep their numbers), and the uniforms resolved to values where they are constant for a pass.
struct CKvStripProgram {
    std::vector<CKvShaderInstruction> code;  ///< planes are physical
    std::array<ShaderPlane, 4> result{};
    std::uint32_t planeCount = 0;
    std::uint32_t uniformCount = 0;
    std::vector<float> uniformValues;  ///< per uniform plane; the pixel planes are filled per strip
    ShaderPlane pixelX = -1, pixelY = -1;
};

/// Maps the planes of a program onto physical planes.
[[nodiscard]] CKvStripProgram CompileStripProgram(const CKvShaderProgram& program);

/// Runs a program over one strip of `count` pixels (at most `kShaderStrip`) of row `row` starting at column
/// `column`, and writes the result colours as RGBA floats to `out`. `planes` holds `planeCount` planes of
/// `kShaderStrip` floats; the uniform planes must already be filled. Chosen once per process from the enabled
/// processor features; every choice gives the same bits.
using StripRunner = void (*)(const CKvStripProgram& program, float* planes, const CKvCpuTextureUnit* const* units,
                             std::uint32_t column, std::uint32_t row, int count, float* out);
[[nodiscard]] StripRunner ChooseStripRunner();

namespace stripkernels {
void RunStripBase(const CKvStripProgram&, float*, const CKvCpuTextureUnit* const*, std::uint32_t, std::uint32_t, int,
                  float*);
void RunStripAvx2(const CKvStripProgram&, float*, const CKvCpuTextureUnit* const*, std::uint32_t, std::uint32_t, int,
                  float*);
void RunStripAvx512(const CKvStripProgram&, float*, const CKvCpuTextureUnit* const*, std::uint32_t, std::uint32_t, int,
                    float*);
/// Whether this processor and its system run the AVX-512 runner (foundation, VL, BW and DQ, with the wide
/// registers' state saved). The processor's feature table has no entry for it, so it follows AVX2's: turning
/// AVX2 off turns it off too.
[[nodiscard]] bool CanRunAvx512();
}  // namespace stripkernels
