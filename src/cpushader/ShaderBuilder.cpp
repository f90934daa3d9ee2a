#include "cpushader/ShaderBuilder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/ScriptInterpreter.h"

// While building, uniform planes are numbered -1, -2, … and computed planes 0, 1, …; `Take` renumbers them into
// the program's single numbering (uniforms first).

namespace {

[[noreturn]] void Misuse(const char* what) {
    throw std::logic_error(what);
}

int ComponentOfLetter(char letter) {
    const int component = CKvScriptInterpreter::ComponentIndex(letter);
    if (component < 0) Misuse("a swizzle takes the letters x, y, z, w or r, g, b, a");
    return component;
}

/// The four planes of a value, a scalar broadcast.
std::array<ShaderPlane, 4> Widen(const CKvShaderValue& value) {
    if (value.Count() == 0) Misuse("an effect used a value that no operation made");
    std::array<ShaderPlane, 4> planes{};
    for (int k = 0; k < 4; ++k) planes[k] = value.Plane(value.Count() == 1 ? 0 : k);
    return planes;
}

}  // namespace

CKvShaderValue CKvShaderValue::Component(int component) const {
    if (component < 0 || component >= m_count) Misuse("a component past the value's end");
    CKvShaderValue value;
    value.m_planes[0] = m_planes[component];
    value.m_count = 1;
    return value;
}

CKvShaderValue CKvShaderValue::Swizzle(const char* pattern) const {
    if (std::strlen(pattern) != 4) Misuse("a swizzle names four components");
    CKvShaderValue value;
    for (int k = 0; k < 4; ++k) {
        const int from = ComponentOfLetter(pattern[k]);
        value.m_planes[k] = m_count == 1 ? m_planes[0] : Component(from).m_planes[0];
    }
    value.m_count = 4;
    return value;
}

CKvShaderValue CKvShaderValue::With(int component, const CKvShaderValue& value) const {
    if (value.m_count != 1) Misuse("With takes a scalar");
    if (component < 0 || component > 3) Misuse("a component past the value's end");
    CKvShaderValue result;
    result.m_planes = Widen(*this);
    result.m_planes[component] = value.m_planes[0];
    result.m_count = 4;
    return result;
}

CKvShaderBuilder::CKvShaderBuilder(CKvString name, const std::uint8_t* options, std::uint32_t mode)
    : m_options(options), m_mode(mode) {
    m_program.name = std::move(name);
}

CKvShaderValue CKvShaderBuilder::Uniform(const CKvShaderUniform& uniform) {
    for (std::size_t i = 0; i < m_program.uniforms.size(); ++i) {
        const CKvShaderUniform& known = m_program.uniforms[i];
        const bool same = known.kind == uniform.kind && known.parameter == uniform.parameter &&
                          known.component == uniform.component &&
                          std::memcmp(&known.value, &uniform.value, sizeof(float)) == 0;
        if (same) {
            CKvShaderValue value;
            value.m_planes[0] = -static_cast<ShaderPlane>(i) - 1;
            value.m_count = 1;
            return value;
        }
    }
    m_program.uniforms.push_back(uniform);
    CKvShaderValue value;
    value.m_planes[0] = -static_cast<ShaderPlane>(m_program.uniforms.size());
    value.m_count = 1;
    return value;
}

CKvShaderValue CKvShaderBuilder::Constant(float value) {
    CKvShaderUniform uniform;
    uniform.value = value;
    return Uniform(uniform);
}

CKvShaderValue CKvShaderBuilder::Constant(float x, float y, float z, float w) {
    return Vector(Constant(x), Constant(y), Constant(z), Constant(w));
}

CKvShaderValue CKvShaderBuilder::Parameter(const char* name) {
    std::uint32_t index = 0;
    while (index < m_program.parameters.size() && !(m_program.parameters[index] == name)) ++index;
    if (index == m_program.parameters.size()) m_program.parameters.emplace_back(name);
    std::array<CKvShaderValue, 4> parts;
    for (int k = 0; k < 4; ++k) {
        CKvShaderUniform uniform;
        uniform.kind = EUniformKind::Parameter;
        uniform.parameter = index;
        uniform.component = static_cast<std::uint8_t>(k);
        parts[k] = Uniform(uniform);
    }
    return Vector(parts[0], parts[1], parts[2], parts[3]);
}

CKvShaderValue CKvShaderBuilder::PixelCentre() {
    CKvShaderUniform x;
    x.kind = EUniformKind::PixelX;
    CKvShaderUniform y;
    y.kind = EUniformKind::PixelY;
    const CKvShaderValue zero = Constant(0.0f);
    return Vector(Uniform(x), Uniform(y), zero, zero);
}

CKvShaderValue CKvShaderBuilder::Vector(const CKvShaderValue& x, const CKvShaderValue& y, const CKvShaderValue& z,
                                        const CKvShaderValue& w) const {
    const CKvShaderValue* parts[] = {&x, &y, &z, &w};
    CKvShaderValue value;
    for (int k = 0; k < 4; ++k) {
        if (parts[k]->m_count != 1) Misuse("Vector takes four scalars");
        value.m_planes[k] = parts[k]->m_planes[0];
    }
    value.m_count = 4;
    return value;
}

CKvShaderValue CKvShaderBuilder::Emit(EShaderOp op, int count, const CKvShaderValue* sources, int sourceCount,
                                      int unit) {
    if (m_hasResult) Misuse("an operation after SetResult");
    CKvShaderInstruction instruction;
    instruction.op = op;
    instruction.count = static_cast<std::uint8_t>(count);
    instruction.unit = static_cast<std::uint8_t>(unit);
    for (int s = 0; s < sourceCount; ++s) instruction.src[s] = Widen(sources[s]);
    CKvShaderValue value;
    for (int k = 0; k < count; ++k) {
        value.m_planes[k] = static_cast<ShaderPlane>(m_program.planeCount++);
        instruction.d[k] = value.m_planes[k];
    }
    value.m_count = count;
    m_program.code.push_back(instruction);
    return value;
}

CKvShaderValue CKvShaderBuilder::Unary(EShaderOp op, const CKvShaderValue& a) {
    return Emit(op, a.Count(), &a, 1);
}

CKvShaderValue CKvShaderBuilder::Binary(EShaderOp op, const CKvShaderValue& a, const CKvShaderValue& b) {
    const CKvShaderValue sources[] = {a, b};
    return Emit(op, std::max(a.Count(), b.Count()), sources, 2);
}

CKvShaderValue CKvShaderBuilder::Ternary(EShaderOp op, const CKvShaderValue& a, const CKvShaderValue& b,
                                         const CKvShaderValue& c) {
    const CKvShaderValue sources[] = {a, b, c};
    return Emit(op, std::max({a.Count(), b.Count(), c.Count()}), sources, 3);
}

CKvShaderValue CKvShaderBuilder::Dp3(const CKvShaderValue& a, const CKvShaderValue& b, int count) {
    const CKvShaderValue sources[] = {a, b};
    return Emit(EShaderOp::Dp3, count, sources, 2);
}

CKvShaderValue CKvShaderBuilder::Dp4(const CKvShaderValue& a, const CKvShaderValue& b, int count) {
    const CKvShaderValue sources[] = {a, b};
    return Emit(EShaderOp::Dp4, count, sources, 2);
}

CKvShaderValue CKvShaderBuilder::Dph(const CKvShaderValue& a, const CKvShaderValue& b, int count) {
    const CKvShaderValue sources[] = {a, b};
    return Emit(EShaderOp::Dph, count, sources, 2);
}

CKvShaderValue CKvShaderBuilder::Xpd(const CKvShaderValue& a, const CKvShaderValue& b) {
    const CKvShaderValue sources[] = {a, b};
    return Emit(EShaderOp::Xpd, 4, sources, 2);
}

CKvShaderValue CKvShaderBuilder::Rcp(const CKvShaderValue& a) {
    return Emit(EShaderOp::Rcp, 1, &a, 1);
}
CKvShaderValue CKvShaderBuilder::Rsq(const CKvShaderValue& a) {
    return Emit(EShaderOp::Rsq, 1, &a, 1);
}
CKvShaderValue CKvShaderBuilder::Lg2(const CKvShaderValue& a) {
    return Emit(EShaderOp::Lg2, 1, &a, 1);
}

CKvShaderValue CKvShaderBuilder::Pow(const CKvShaderValue& a, const CKvShaderValue& e) {
    const CKvShaderValue sources[] = {a, e};
    return Emit(EShaderOp::Pow, 1, sources, 2);
}

CKvShaderValue CKvShaderBuilder::Texel(int unit, const CKvShaderValue& coordinates) {
    if (unit < 0 || unit > 7) Misuse("texture units are 0 to 7");
    return Emit(EShaderOp::Tex, 4, &coordinates, 1, unit);
}

CKvShaderValue CKvShaderBuilder::Neighbour(int unit, float dx, float dy) {
    const CKvShaderValue centre = PixelCentre();
    if (dx == 0.0f && dy == 0.0f) return Texel(unit, centre);
    return Texel(unit, Add(centre, Constant(dx, dy, 0, 0)));
}

CKvShaderValue CKvShaderBuilder::Texel1(int unit, const CKvShaderValue& coordinates) {
    if (unit < 0 || unit > 7) Misuse("texture units are 0 to 7");
    return Emit(EShaderOp::Tex1, 1, &coordinates, 1, unit);
}

CKvShaderValue CKvShaderBuilder::Lookup1D(int unit, const CKvShaderValue& coordinates) {
    if (unit < 1 || unit > 7) Misuse("tables sit on units 1 to 7");
    return Emit(EShaderOp::Tex1D, 4, &coordinates, 1, unit);
}

CKvShaderValue CKvShaderBuilder::LookupRow(int unit, const CKvShaderValue& coordinates) {
    if (unit < 1 || unit > 7) Misuse("tables sit on units 1 to 7");
    return Emit(EShaderOp::Tex2DX, 4, &coordinates, 1, unit);
}

CKvShaderValue CKvShaderBuilder::Lookup3D(int unit, const CKvShaderValue& coordinates) {
    if (unit < 1 || unit > 7) Misuse("tables sit on units 1 to 7");
    return Emit(EShaderOp::Tex3D, 4, &coordinates, 1, unit);
}

void CKvShaderBuilder::SetResult(const CKvShaderValue& colour) {
    if (m_hasResult) Misuse("SetResult called twice");
    m_program.result = Widen(colour);
    m_hasResult = true;
}

CKvShaderProgram CKvShaderBuilder::Take() {
    if (!m_hasResult) Misuse("an effect that sets no result");
    const auto uniformCount = static_cast<ShaderPlane>(m_program.uniforms.size());
    const auto renumber = [uniformCount](ShaderPlane& plane) { plane = plane < 0 ? -plane - 1 : plane + uniformCount; };
    for (CKvShaderInstruction& instruction : m_program.code) {
        for (int k = 0; k < instruction.count; ++k) renumber(instruction.d[k]);
        for (auto& source : instruction.src)
            for (ShaderPlane& plane : source) renumber(plane);
    }
    for (ShaderPlane& plane : m_program.result) renumber(plane);
    m_program.planeCount += static_cast<std::uint32_t>(uniformCount);
    m_hasResult = false;
    return std::exchange(m_program, CKvShaderProgram{});
}
