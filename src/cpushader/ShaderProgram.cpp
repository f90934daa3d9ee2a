#include "cpushader/ShaderProgram.h"

namespace {

struct OpInfo {
    const char* mnemonic;
    int sources;
};

constexpr OpInfo kOps[] = {
    {"MOV", 1},  {"ABS", 1}, {"SAT", 1}, {"NEG", 1}, {"ADD", 2}, {"SUB", 2}, {"MUL", 2}, {"MAX", 2},
    {"MIN", 2},  {"FLR", 1}, {"FRC", 1}, {"MAD", 3}, {"LRP", 3}, {"CMP", 3}, {"SGE", 2}, {"SLT", 2},
    {"SQRT", 1}, {"DP3", 2}, {"DP4", 2}, {"DPH", 2}, {"RCP", 1}, {"RSQ", 1}, {"LG2", 1}, {"POW", 2},
    {"XPD", 2},  {"TEX", 1}, {"TEX", 1}, {"TEX", 1}, {"TEX", 1}, {"TEX", 1},
};
static_assert(std::size(kOps) == static_cast<std::size_t>(EShaderOp::Tex3D) + 1);

}  // namespace

bool IsTextureFetch(EShaderOp op) {
    return op >= EShaderOp::Tex;
}

const char* ShaderOpMnemonic(EShaderOp op) {
    return kOps[static_cast<int>(op)].mnemonic;
}

int ShaderSourceCount(EShaderOp op) {
    return kOps[static_cast<int>(op)].sources;
}

int ShaderSourceComponents(const CKvShaderInstruction& instruction, int source) {
    if (source >= ShaderSourceCount(instruction.op)) return 0;
    switch (instruction.op) {
        case EShaderOp::Dp3:
        case EShaderOp::Xpd:
            return 3;
        case EShaderOp::Dp4:
            return 4;
        case EShaderOp::Dph:
            return source == 0 ? 3 : 4;
        case EShaderOp::Rcp:
        case EShaderOp::Rsq:
        case EShaderOp::Lg2:
        case EShaderOp::Pow:
        case EShaderOp::Tex1D:
            return 1;
        case EShaderOp::Tex:
        case EShaderOp::Tex1:
        case EShaderOp::Tex2DX:
            return 2;
        case EShaderOp::Tex3D:
            return 3;
        default:
            return instruction.count;
    }
}

std::uint32_t CKvShaderProgram::UsedUnits() const {
    std::uint32_t units = 0;
    for (const CKvShaderInstruction& instruction : code)
        if (IsTextureFetch(instruction.op)) units |= 1u << instruction.unit;
    return units;
}
