#include "cpushader/ArbPrinter.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char kLetters[] = "xyzw";

/// One component of a source as the printed text names it: a register and a component.
struct Ref {
    std::string reg;
    int component = 0;
};

class Printer {
public:
    explicit Printer(const CKvShaderProgram& program) : m_program(program) {}

    std::string Print();

private:
    // Registers.
    int TakeTemp();
    void ReleaseTemp(int temp) { m_freeTemps.push_back(temp); }
    static std::string TempName(int temp) { return "t" + std::to_string(temp); }
    Ref Constant(float value);
    std::string ConstantText(float value) {
        const Ref ref = Constant(value);
        return ref.reg + "." + kLetters[ref.component];
    }
    Ref RefOf(ShaderPlane plane);

    // Operands; assembling a mixed one emits moves into a scratch register of the current instruction.
    std::string Operand(const std::array<ShaderPlane, 4>& planes, int count);
    std::string Scalar(ShaderPlane plane);
    int Scratch();
    bool IsPixelCentre(const std::array<ShaderPlane, 4>& planes) const;

    void Emit(const std::string& line) { m_body += line + ";\n"; }
    void EmitInstruction(std::size_t index);
    std::string Destination(int count) const;

    const CKvShaderProgram& m_program;
    std::string m_body;
    std::vector<int> m_instructionTemp;  // the temporary that holds each instruction's result
    std::vector<int> m_freeTemps;
    std::vector<int> m_scratch;  // scratch registers of the current instruction
    int m_tempCount = 0;
    int m_current = -1;  // the current instruction's destination
    std::vector<float> m_constants;
    std::vector<ShaderPlane> m_planeInstruction;  // computed plane -> instruction index
    std::vector<int> m_planeComponent;
    std::vector<std::uint32_t> m_edgeUnits;
    bool m_usesPixel = false;
};

int Printer::TakeTemp() {
    if (m_freeTemps.empty()) return m_tempCount++;
    const int temp = m_freeTemps.back();
    m_freeTemps.pop_back();
    return temp;
}

int Printer::Scratch() {
    const int temp = TakeTemp();
    m_scratch.push_back(temp);
    return temp;
}

Ref Printer::Constant(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < m_constants.size(); ++i)
        if (std::bit_cast<std::uint32_t>(m_constants[i]) == bits)
            return {"c" + std::to_string(i / 4), static_cast<int>(i % 4)};
    m_constants.push_back(value);
    const std::size_t i = m_constants.size() - 1;
    return {"c" + std::to_string(i / 4), static_cast<int>(i % 4)};
}

Ref Printer::RefOf(ShaderPlane plane) {
    if (m_program.IsUniform(plane)) {
        const CKvShaderUniform& uniform = m_program.uniforms[plane];
        switch (uniform.kind) {
            case EUniformKind::Constant:
                return Constant(uniform.value);
            case EUniformKind::Parameter:
                return {m_program.parameters[uniform.parameter].GetText(), uniform.component};
            case EUniformKind::PixelX:
                m_usesPixel = true;
                return {"pix", 0};
            case EUniformKind::PixelY:
                m_usesPixel = true;
                return {"pix", 1};
        }
    }
    const ShaderPlane computed = plane - static_cast<ShaderPlane>(m_program.uniforms.size());
    return {TempName(m_instructionTemp[m_planeInstruction[computed]]), m_planeComponent[computed]};
}

bool Printer::IsPixelCentre(const std::array<ShaderPlane, 4>& planes) const {
    const auto is = [&](ShaderPlane plane, EUniformKind kind) {
        return m_program.IsUniform(plane) && m_program.uniforms[plane].kind == kind;
    };
    return is(planes[0], EUniformKind::PixelX) && is(planes[1], EUniformKind::PixelY);
}

std::string Printer::Scalar(ShaderPlane plane) {
    const Ref ref = RefOf(plane);
    return ref.reg + "." + kLetters[ref.component];
}

std::string Printer::Operand(const std::array<ShaderPlane, 4>& planes, int count) {
    std::array<Ref, 4> refs;
    bool fromPixel = false;
    for (int k = 0; k < count; ++k) {
        refs[k] = RefOf(planes[k]);
        fromPixel = fromPixel || refs[k].reg == "pix";
    }
    // The pixel register carries zeros in z and w, as the machine's pixel centre does.
    if (fromPixel)
        for (int k = 0; k < count; ++k)
            if (m_program.IsUniform(planes[k]) && m_program.uniforms[planes[k]].kind == EUniformKind::Constant &&
                std::bit_cast<std::uint32_t>(m_program.uniforms[planes[k]].value) == 0)
                refs[k] = {"pix", k == 3 ? 3 : 2};

    const bool oneRegister =
        std::all_of(refs.begin(), refs.begin() + count, [&](const Ref& r) { return r.reg == refs[0].reg; });
    if (oneRegister) {
        if (count == 1) return refs[0].reg + "." + kLetters[refs[0].component];
        // Components that the operation does not read follow the register's own order.
        std::string swizzle;
        for (int k = 0; k < 4; ++k) swizzle += kLetters[k < count ? refs[k].component : k];
        return swizzle == "xyzw" ? refs[0].reg : refs[0].reg + "." + swizzle;
    }
    const std::string scratch = TempName(Scratch());
    std::vector<std::string> done;
    for (int k = 0; k < count; ++k) {
        if (std::find(done.begin(), done.end(), refs[k].reg) != done.end()) continue;
        done.push_back(refs[k].reg);
        std::string mask;
        std::string swizzle;
        for (int j = 0; j < 4; ++j) {
            const bool here = j < count && refs[j].reg == refs[k].reg;
            if (here) mask += kLetters[j];
            swizzle += here ? kLetters[refs[j].component] : 'x';
        }
        Emit("MOV " + scratch + "." + mask + ", " + refs[k].reg + "." + swizzle);
    }
    return scratch;
}

std::string Printer::Destination(int count) const {
    const std::string name = TempName(m_current);
    return count == 4 ? name : name + "." + std::string(kLetters, static_cast<std::size_t>(count));
}

void Printer::EmitInstruction(std::size_t index) {
    const CKvShaderInstruction& in = m_program.code[index];
    const int n = in.count;
    const auto source = [&](int s) { return Operand(in.src[s], ShaderSourceComponents(in, s)); };
    const auto wide = [&](int s) { return Operand(in.src[s], std::min(4, std::max(n, 1))); };
    const std::string d = Destination(n);
    const char* rect = "RECT";
    switch (in.op) {
        case EShaderOp::Mov:
        case EShaderOp::Abs:
        case EShaderOp::Flr:
        case EShaderOp::Frc:
            Emit(std::string(ShaderOpMnemonic(in.op)) + " " + d + ", " + wide(0));
            break;
        case EShaderOp::Sat:
            Emit("MOV_SAT " + d + ", " + wide(0));
            break;
        case EShaderOp::Neg:
            Emit("MOV " + d + ", -" + wide(0));
            break;
        case EShaderOp::Add:
        case EShaderOp::Sub:
        case EShaderOp::Mul:
        case EShaderOp::Max:
        case EShaderOp::Min:
        case EShaderOp::SetGe:
        case EShaderOp::SetLt: {
            const std::string a = wide(0);
            const std::string b = wide(1);
            Emit(std::string(ShaderOpMnemonic(in.op)) + " " + d + ", " + a + ", " + b);
            break;
        }
        case EShaderOp::Mad:
        case EShaderOp::Lrp:
        case EShaderOp::Cmp: {
            const std::string a = wide(0);
            const std::string b = wide(1);
            const std::string c = wide(2);
            Emit(std::string(ShaderOpMnemonic(in.op)) + " " + d + ", " + a + ", " + b + ", " + c);
            break;
        }
        case EShaderOp::Sqrt: {
            // No square root in the instruction set: the reciprocal of the reciprocal square root (0 stays 0).
            const std::string s = TempName(Scratch());
            for (int k = 0; k < n; ++k) {
                Emit("RSQ " + s + ".x, " + Scalar(in.src[0][k]));
                Emit("RCP " + TempName(m_current) + "." + kLetters[k] + ", " + s + ".x");
            }
            break;
        }
        case EShaderOp::Dp3:
        case EShaderOp::Dp4:
        case EShaderOp::Dph: {
            const std::string a = source(0);
            const std::string b = source(1);
            Emit(std::string(ShaderOpMnemonic(in.op)) + " " + d + ", " + a + ", " + b);
            break;
        }
        case EShaderOp::Xpd: {
            const std::string a = source(0);
            const std::string b = source(1);
            const std::string s = TempName(Scratch());
            Emit("XPD " + TempName(m_current) + ".xyz, " + a + ", " + b);
            // w as the machine forms it: a.x b.x - a.x b.x (0, or NaN for an infinite product).
            Emit("MUL " + s + ".x, " + Scalar(in.src[0][0]) + ", " + Scalar(in.src[1][0]));
            Emit("SUB " + TempName(m_current) + ".w, " + s + ".x, " + s + ".x");
            break;
        }
        case EShaderOp::Rcp: {
            // The machine's refinement (r + r) - (v r) r: NaN for 0 and infinity.
            const std::string v = Scalar(in.src[0][0]);
            const std::string s = TempName(Scratch());
            Emit("RCP " + s + ".x, " + v);
            Emit("ADD " + s + ".y, " + s + ".x, " + s + ".x");
            Emit("MUL " + s + ".z, " + v + ", " + s + ".x");
            Emit("MUL " + s + ".z, " + s + ".z, " + s + ".x");
            Emit("SUB " + d + ", " + s + ".y, " + s + ".z");
            break;
        }
        case EShaderOp::Rsq: {
            // The machine's refinement ((v r) r - 3) (r x -0.5).
            const std::string v = Scalar(in.src[0][0]);
            const std::string s = TempName(Scratch());
            Emit("RSQ " + s + ".x, " + v);
            Emit("MUL " + s + ".y, " + v + ", " + s + ".x");
            Emit("MUL " + s + ".y, " + s + ".y, " + s + ".x");
            Emit("SUB " + s + ".y, " + s + ".y, " + ConstantText(3.0f));
            Emit("MUL " + s + ".z, " + s + ".x, " + ConstantText(-0.5f));
            Emit("MUL " + d + ", " + s + ".y, " + s + ".z");
            break;
        }
        case EShaderOp::Lg2: {
            const std::string s = TempName(Scratch());
            Emit("MAX " + s + ".x, " + Scalar(in.src[0][0]) + ", " + ConstantText(std::bit_cast<float>(0x00800000u)));
            Emit("LG2 " + d + ", " + s + ".x");
            break;
        }
        case EShaderOp::Pow: {
            // 0 for a base at or below zero (and NaN), where the hardware's power is undefined.
            const std::string v = Scalar(in.src[0][0]);
            const std::string s = TempName(Scratch());
            Emit("POW " + s + ".x, " + v + ", " + Scalar(in.src[1][0]));
            Emit("CMP " + d + ", -" + v + ", " + s + ".x, " + ConstantText(0.0f));
            break;
        }
        case EShaderOp::Tex:
        case EShaderOp::Tex1: {
            std::string coordinates = "fragment.texcoord[0]";
            if (!IsPixelCentre(in.src[0])) {
                const std::string c = Operand(in.src[0], 2);
                coordinates = TempName(Scratch());
                Emit("MAD " + coordinates + ", " + c + ", __rowOrder.wxww, __rowOrder.zyzz");
            }
            Emit("TEX " + d + ", " + coordinates + ", texture[" + std::to_string(in.unit) + "], " + rect);
            break;
        }
        case EShaderOp::Tex1D:
        case EShaderOp::Tex2DX:
        case EShaderOp::Tex3D: {
            const std::string c = Operand(in.src[0], in.op == EShaderOp::Tex3D ? 3 : 2);
            const std::string s = TempName(Scratch());
            const std::string edge = "__edge" + std::to_string(in.unit);
            if (std::find(m_edgeUnits.begin(), m_edgeUnits.end(), in.unit) == m_edgeUnits.end())
                m_edgeUnits.push_back(in.unit);
            Emit("MIN " + s + ", " + c + ", " + edge);
            const char* target = in.op == EShaderOp::Tex1D ? "1D" : in.op == EShaderOp::Tex2DX ? "2D" : "3D";
            Emit("TEX " + d + ", " + s + ", texture[" + std::to_string(in.unit) + "], " + target);
            break;
        }
    }
}

std::string FloatText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string Printer::Print() {
    const std::size_t uniformCount = m_program.uniforms.size();
    const std::size_t computed = m_program.planeCount - uniformCount;
    m_planeInstruction.assign(computed, 0);
    m_planeComponent.assign(computed, 0);
    std::vector<std::size_t> lastUse(m_program.code.size(), 0);
    for (std::size_t i = 0; i < m_program.code.size(); ++i) {
        const CKvShaderInstruction& in = m_program.code[i];
        for (int k = 0; k < in.count; ++k) {
            m_planeInstruction[in.d[k] - uniformCount] = static_cast<ShaderPlane>(i);
            m_planeComponent[in.d[k] - uniformCount] = k;
        }
        lastUse[i] = i;
    }
    const auto noteUse = [&](ShaderPlane plane, std::size_t at) {
        if (!m_program.IsUniform(plane)) {
            std::size_t& last = lastUse[m_planeInstruction[plane - uniformCount]];
            last = std::max(last, at);
        }
    };
    for (std::size_t i = 0; i < m_program.code.size(); ++i)
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < ShaderSourceComponents(m_program.code[i], s); ++k)
                noteUse(m_program.code[i].src[s][k], i);
    for (ShaderPlane plane : m_program.result) noteUse(plane, m_program.code.size());

    // Each result's register is free again after its last reader (the colour's registers never are).
    std::vector<std::vector<std::size_t>> releaseAfter(m_program.code.size() + 1);
    for (std::size_t j = 0; j < m_program.code.size(); ++j) releaseAfter[lastUse[j]].push_back(j);
    m_instructionTemp.assign(m_program.code.size(), -1);
    for (std::size_t i = 0; i < m_program.code.size(); ++i) {
        m_current = TakeTemp();
        m_instructionTemp[i] = m_current;
        EmitInstruction(i);
        for (int temp : m_scratch) ReleaseTemp(temp);
        m_scratch.clear();
        for (std::size_t j : releaseAfter[i]) ReleaseTemp(m_instructionTemp[j]);
    }
    m_body += "MOV result.color, " + Operand(m_program.result, 4) + ";\n";

    std::string text = "!!ARBfp1.0\n# ";
    text += m_program.name.GetText();
    text += ": printed from the CPU machine's program; rectangle units clamp to the edge.\n";
    text += "PARAM __rowOrder = program.local[0];\n";
    int local = 1;
    for (const CKvString& parameter : m_program.parameters)
        text += "PARAM " + std::string(parameter.GetText()) + " = program.local[" + std::to_string(local++) + "];\n";
    std::sort(m_edgeUnits.begin(), m_edgeUnits.end());
    for (std::uint32_t unit : m_edgeUnits)
        text += "PARAM __edge" + std::to_string(unit) + " = program.local[" + std::to_string(local++) + "];\n";
    for (std::size_t i = 0; i < m_constants.size(); i += 4) {
        text += "PARAM c" + std::to_string(i / 4) + " = {";
        for (std::size_t k = i; k < i + 4; ++k) {
            if (k > i) text += ", ";
            text += k < m_constants.size() ? FloatText(m_constants[k]) : "0";
        }
        text += "};\n";
    }
    if (m_usesPixel) text += "TEMP pix;\n";
    if (m_tempCount > 0) {
        text += "TEMP ";
        for (int t = 0; t < m_tempCount; ++t) text += (t ? ", " : "") + TempName(t);
        text += ";\n";
    }
    if (m_usesPixel) text += "MAD pix, fragment.texcoord[0], __rowOrder.wxzz, __rowOrder.zyzz;\n";
    text += m_body;
    text += "END\n";
    return text;
}

}  // namespace

CKvString PrintArbProgram(const CKvShaderProgram& program) {
    return CKvString(Printer(program).Print().c_str());
}
