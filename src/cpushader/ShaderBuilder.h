#pragma once

#include <array>
#include <cstdint>

#include "core/String.h"
#include "cpushader/ShaderProgram.h"

/// A value of an effect program: one to four components, each a plane of one float per pixel. Values never
/// change once made, so selecting components (`x()`, `Swizzle("wzyx")`) and replacing one (`With`) only
/// rearrange planes and cost nothing at run time.
class CKvShaderValue {
public:
    CKvShaderValue() = default;

    [[nodiscard]] int Count() const { return m_count; }
    [[nodiscard]] ShaderPlane Plane(int component) const { return m_planes[component]; }

    /// One component, as a scalar; broadcast to four when it meets a vector.
    [[nodiscard]] CKvShaderValue Component(int component) const;
    [[nodiscard]] CKvShaderValue x() const { return Component(0); }
    [[nodiscard]] CKvShaderValue y() const { return Component(1); }
    [[nodiscard]] CKvShaderValue z() const { return Component(2); }
    [[nodiscard]] CKvShaderValue w() const { return Component(3); }
    /// Four components chosen by the letters of `pattern` (x y z w or r g b a), as a fragment program's swizzle.
    [[nodiscard]] CKvShaderValue Swizzle(const char* pattern) const;
    /// This value with component `component` replaced by the scalar `value`: a write mask of one component.
    [[nodiscard]] CKvShaderValue With(int component, const CKvShaderValue& value) const;

private:
    friend class CKvShaderBuilder;
    std::array<ShaderPlane, 4> m_planes{};
    int m_count = 0;
};

/// Builds the program of one effect. An effect is written once, as plain C++ over these calls, and the same
/// program then runs on the processor (`CKvCpuShaderMachine::Run`) and is printed as the fragment program of
/// the OpenGL engine (`PrintArbProgram`). Each call is one operation of the catalogue, with its rounding; a
/// scalar operand meeting a vector one is broadcast, as `.x` does in a fragment program.
///
///     // out = c * gain on all four components
///     void BuildGain(CKvShaderBuilder& b) {
///         const CKvShaderValue c = b.Texel(0, b.PixelCentre());
///         b.SetResult(b.Mul(c, b.Parameter("gain")));
///     }
///
/// and one line in the effect table (cpushader/effects/EffectTable.cpp): `{"gain", BuildGain}`.
///
/// Parameters are read by name from the run's parameter source (an undefined one reads 0 in every component), and
/// numbered as the program first asks for them: take them into named values first, since C++ leaves the order in
/// which a call's arguments are made open.
/// `Options()` and `Mode()` give the options record and mode of the run, for the effects whose program depends
/// on them; the program is built at the start of every run. A misuse (a wrong swizzle letter, a component past a
/// value's end, no result) throws `std::logic_error`, which `Run` reports as a failed run naming the effect.
class CKvShaderBuilder {
public:
    explicit CKvShaderBuilder(CKvString name, const std::uint8_t* options = nullptr, std::uint32_t mode = 0);

    // Inputs.
    [[nodiscard]] CKvShaderValue Constant(float value);
    [[nodiscard]] CKvShaderValue Constant(float x, float y, float z, float w);
    /// The named four-component parameter.
    [[nodiscard]] CKvShaderValue Parameter(const char* name);
    /// (column + 0.5, row + 0.5, 0, 0) of the pixel; row 0 is the top row. Also unit 0's texture coordinate.
    [[nodiscard]] CKvShaderValue PixelCentre();

    // Per-component arithmetic (one to four components).
    [[nodiscard]] CKvShaderValue Mov(const CKvShaderValue& a) { return Unary(EShaderOp::Mov, a); }
    [[nodiscard]] CKvShaderValue Abs(const CKvShaderValue& a) { return Unary(EShaderOp::Abs, a); }
    [[nodiscard]] CKvShaderValue Sat(const CKvShaderValue& a) { return Unary(EShaderOp::Sat, a); }
    [[nodiscard]] CKvShaderValue Neg(const CKvShaderValue& a) { return Unary(EShaderOp::Neg, a); }
    [[nodiscard]] CKvShaderValue Flr(const CKvShaderValue& a) { return Unary(EShaderOp::Flr, a); }
    [[nodiscard]] CKvShaderValue Frc(const CKvShaderValue& a) { return Unary(EShaderOp::Frc, a); }
    [[nodiscard]] CKvShaderValue Sqrt(const CKvShaderValue& a) { return Unary(EShaderOp::Sqrt, a); }
    [[nodiscard]] CKvShaderValue Add(const CKvShaderValue& a, const CKvShaderValue& b) {
        return Binary(EShaderOp::Add, a, b);
    }
    [[nodiscard]] CKvShaderValue Sub(const CKvShaderValue& a, const CKvShaderValue& b) {
        return Binary(EShaderOp::Sub, a, b);
    }
    [[nodiscard]] CKvShaderValue Mul(const CKvShaderValue& a, const CKvShaderValue& b) {
        return Binary(EShaderOp::Mul, a, b);
    }
    /// a when a > b, else b (NaN or equal operands give b).
    [[nodiscard]] CKvShaderValue Max(const CKvShaderValue& a, const CKvShaderValue& b) {
        return Binary(EShaderOp::Max, a, b);
    }
    /// a when a < b, else b.
    [[nodiscard]] CKvShaderValue Min(const CKvShaderValue& a, const CKvShaderValue& b) {
        return Binary(EShaderOp::Min, a, b);
    }
    [[nodiscard]] CKvShaderValue SetGe(const CKvShaderValue& a, const CKvShaderValue& b) {
        return Binary(EShaderOp::SetGe, a, b);
    }
    [[nodiscard]] CKvShaderValue SetLt(const CKvShaderValue& a, const CKvShaderValue& b) {
        return Binary(EShaderOp::SetLt, a, b);
    }
    /// a * b + c: the product rounded, then the sum.
    [[nodiscard]] CKvShaderValue Mad(const CKvShaderValue& a, const CKvShaderValue& b, const CKvShaderValue& c) {
        return Ternary(EShaderOp::Mad, a, b, c);
    }
    /// a * b + (1 - a) * c.
    [[nodiscard]] CKvShaderValue Lrp(const CKvShaderValue& a, const CKvShaderValue& b, const CKvShaderValue& c) {
        return Ternary(EShaderOp::Lrp, a, b, c);
    }
    /// b where a < 0 or a is NaN, else c.
    [[nodiscard]] CKvShaderValue Cmp(const CKvShaderValue& a, const CKvShaderValue& b, const CKvShaderValue& c) {
        return Ternary(EShaderOp::Cmp, a, b, c);
    }

    // Products: the result has as many components as `count` (a scalar for 1, broadcast for 4). Each product is
    // rounded, then summed in the order given; an effect that sums in another order writes it with Mul and Mad.
    [[nodiscard]] CKvShaderValue Dp3(const CKvShaderValue& a, const CKvShaderValue& b, int count = 1);
    [[nodiscard]] CKvShaderValue Dp4(const CKvShaderValue& a, const CKvShaderValue& b, int count = 1);
    [[nodiscard]] CKvShaderValue Dph(const CKvShaderValue& a, const CKvShaderValue& b, int count = 1);
    [[nodiscard]] CKvShaderValue Xpd(const CKvShaderValue& a, const CKvShaderValue& b);

    // Functions of the x component (of a scalar), as a scalar.
    [[nodiscard]] CKvShaderValue Rcp(const CKvShaderValue& a);
    [[nodiscard]] CKvShaderValue Rsq(const CKvShaderValue& a);
    [[nodiscard]] CKvShaderValue Lg2(const CKvShaderValue& a);
    [[nodiscard]] CKvShaderValue Pow(const CKvShaderValue& a, const CKvShaderValue& e);

    // Texture fetches; the unit must be bound when the effect runs, or the run fails.
    /// The RGBA texel of a rectangle texture at coordinates in texel units, the nearest one, clamped at the edge.
    [[nodiscard]] CKvShaderValue Texel(int unit, const CKvShaderValue& coordinates);
    /// The texel `dx` columns right and `dy` rows down of the pixel (clamped at the edge), as `Texel` at the
    /// pixel centre plus (dx, dy).
    [[nodiscard]] CKvShaderValue Neighbour(int unit, float dx, float dy);
    /// The same from a one-channel texture, as a scalar.
    [[nodiscard]] CKvShaderValue Texel1(int unit, const CKvShaderValue& coordinates);
    /// A 1D table at normalised x, linear. Reads row 0 of any four-channel texture.
    [[nodiscard]] CKvShaderValue Lookup1D(int unit, const CKvShaderValue& coordinates);
    /// A 2D table of rows: linear along normalised x, the row chosen by normalised y.
    [[nodiscard]] CKvShaderValue LookupRow(int unit, const CKvShaderValue& coordinates);
    /// A 3D table at normalised x, y, z, trilinear.
    [[nodiscard]] CKvShaderValue Lookup3D(int unit, const CKvShaderValue& coordinates);

    /// Four scalars (or a scalar broadcast) as one vector.
    [[nodiscard]] CKvShaderValue Vector(const CKvShaderValue& x, const CKvShaderValue& y, const CKvShaderValue& z,
                                        const CKvShaderValue& w) const;

    /// The colour of the pixel: four components (a scalar is broadcast).
    void SetResult(const CKvShaderValue& colour);

    [[nodiscard]] const std::uint8_t* Options() const { return m_options; }
    /// Byte `index` of the options record, false when there is none.
    [[nodiscard]] bool Option(int index) const { return m_options && m_options[index] != 0; }
    [[nodiscard]] std::uint32_t Mode() const { return m_mode; }

    /// The program; the builder is left empty.
    [[nodiscard]] CKvShaderProgram Take();

private:
    [[nodiscard]] CKvShaderValue Unary(EShaderOp op, const CKvShaderValue& a);
    [[nodiscard]] CKvShaderValue Binary(EShaderOp op, const CKvShaderValue& a, const CKvShaderValue& b);
    [[nodiscard]] CKvShaderValue Ternary(EShaderOp op, const CKvShaderValue& a, const CKvShaderValue& b,
                                         const CKvShaderValue& c);
    [[nodiscard]] CKvShaderValue Emit(EShaderOp op, int count, const CKvShaderValue* sources, int sourceCount,
                                      int unit = 0);
    [[nodiscard]] CKvShaderValue Uniform(const CKvShaderUniform& uniform);

    CKvShaderProgram m_program;
    const std::uint8_t* m_options;
    std::uint32_t m_mode;
    bool m_hasResult = false;
};
