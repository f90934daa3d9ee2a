#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/String.h"

/// The operations of the CPU shader machine: the fragment-program instructions that the grading effects use,
/// each with the float32 arithmetic that both engines follow (see the kernels for the exact rules). An operation
/// works on one to four components; the x-only and the vector forms of the fragment-program kind are the same
/// operation with one or four components, and swizzles and write masks cost nothing (they only pick planes).
enum class EShaderOp : std::uint8_t {
    // Per component: d[k] = f(a[k], b[k], c[k]).
    Mov,
    Abs,
    Sat,
    Neg,
    Add,
    Sub,
    Mul,
    Max,
    Min,
    Flr,
    Frc,
    Mad,    ///< a * b + c, the product rounded first
    Lrp,    ///< a * b + (1 - a) * c
    Cmp,    ///< b where a < 0 or a is NaN, else c
    SetGe,  ///< 1 where not a < b (NaN too), else 0
    SetLt,  ///< 1 where a < b, else 0
    Sqrt,
    // One value into every written component.
    Dp3,  ///< (ax bx + ay by) + az bz
    Dp4,  ///< (ax bx + ay by) + (az bz + aw bw)
    Dph,  ///< (ax bx + ay by) + (az bz + bw)
    Rcp,  ///< of a.x
    Rsq,  ///< of a.x
    Lg2,  ///< of a.x
    Pow,  ///< a.x to the power b.x; 0 for a.x <= 0 or NaN
    // Three components.
    Xpd,  ///< a.xyz cross b.xyz; w = ax bx - ax bx
    // Texture fetches: coordinates in a, the unit in `unit`.
    Tex,     ///< rectangle texture, 4 channels, nearest texel, clamped at the edge
    Tex1,    ///< rectangle texture, 1 channel, nearest texel, clamped at the edge
    Tex1D,   ///< normalised x, linear, clamped; 4 channels
    Tex2DX,  ///< normalised x linear, row by y; 4 channels
    Tex3D,   ///< normalised x, y, z, trilinear, clamped; 4 channels
};

/// What kind of fetch an operation is, or `None`.
[[nodiscard]] bool IsTextureFetch(EShaderOp op);
/// "ADD", "TEX"…: the fragment-program mnemonic.
[[nodiscard]] const char* ShaderOpMnemonic(EShaderOp op);

/// Where a uniform plane takes its value from at the start of a pass. Uniform planes hold one value for every pixel.
enum class EUniformKind : std::uint8_t {
    Constant,   ///< `value`
    Parameter,  ///< component `component` of the named parameter, read from the run's parameter source
    PixelX,     ///< column + 0.5 of each pixel: not uniform, but supplied by the run, not computed
    PixelY,     ///< row + 0.5 of each pixel, row 0 at the top
};

struct CKvShaderUniform {
    EUniformKind kind = EUniformKind::Constant;
    float value = 0.0f;
    std::uint32_t parameter = 0;  ///< index into the program's parameter names
    std::uint8_t component = 0;
};

/// A plane is one float per pixel. Planes are numbered: first the uniforms (their index in `uniforms`), then
/// the planes that instructions write. Every computed plane is written by exactly one instruction.
using ShaderPlane = std::int32_t;

struct CKvShaderInstruction {
    EShaderOp op = EShaderOp::Mov;
    std::uint8_t count = 0;  ///< components written, 1 to 4
    std::uint8_t unit = 0;   ///< texture unit of a fetch
    std::array<ShaderPlane, 4> d{};
    std::array<std::array<ShaderPlane, 4>, 3> src{};  ///< a, b, c; unused entries are 0
};

/// A straight program: what an effect computes per pixel, as a list of instructions over planes. The same list
/// runs on the processor and is printed as a fragment program.
struct CKvShaderProgram {
    CKvString name;
    std::vector<CKvShaderUniform> uniforms;
    std::vector<CKvString> parameters;
    std::vector<CKvShaderInstruction> code;
    std::array<ShaderPlane, 4> result{};  ///< the colour written for each pixel
    std::uint32_t planeCount = 0;         ///< uniforms plus computed planes

    [[nodiscard]] bool IsUniform(ShaderPlane plane) const {
        return plane >= 0 && static_cast<std::size_t>(plane) < uniforms.size();
    }
    /// Bit u set when some instruction samples unit u.
    [[nodiscard]] std::uint32_t UsedUnits() const;
};

/// How many sources an operation takes (0 to 3), and how many components it reads of source `source`.
[[nodiscard]] int ShaderSourceCount(EShaderOp op);
[[nodiscard]] int ShaderSourceComponents(const CKvShaderInstruction& instruction, int source);
