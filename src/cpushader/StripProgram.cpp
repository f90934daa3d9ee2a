#include "cpushader/StripProgram.h"

#include <algorithm>
#include <limits>

#include "core/CpuFeatures.h"

StripRunner ChooseStripRunner() {
#if defined(__x86_64__)
    const CKvCpuFeatures& features = CKvCpuFeatures::Instance();
    if (features.IsEnabled(ECpuFeature::AVX2) && features.IsEnabled(ECpuFeature::AVX))
        return stripkernels::RunStripAvx2;
#endif
    return stripkernels::RunStripBase;
}

namespace {

bool IsFilteredFetch(EShaderOp op) {
    return op == EShaderOp::Tex1D || op == EShaderOp::Tex2DX || op == EShaderOp::Tex3D;
}

}  // namespace

CKvStripProgram CompileStripProgram(const CKvShaderProgram& program) {
    CKvStripProgram compiled;
    const auto uniformCount = static_cast<ShaderPlane>(program.uniforms.size());
    compiled.uniformCount = static_cast<std::uint32_t>(uniformCount);
    compiled.uniformValues.resize(program.uniforms.size());
    for (std::size_t u = 0; u < program.uniforms.size(); ++u) {
        const CKvShaderUniform& uniform = program.uniforms[u];
        if (uniform.kind == EUniformKind::PixelX) compiled.pixelX = static_cast<ShaderPlane>(u);
        if (uniform.kind == EUniformKind::PixelY) compiled.pixelY = static_cast<ShaderPlane>(u);
        if (uniform.kind == EUniformKind::Constant) compiled.uniformValues[u] = uniform.value;
    }

    // The last instruction that reads each plane; the result lives to the end.
    constexpr int kForever = std::numeric_limits<int>::max();
    std::vector<int> lastUse(program.planeCount, -1);
    const int codeSize = static_cast<int>(program.code.size());
    for (int i = 0; i < codeSize; ++i) {
        const CKvShaderInstruction& instruction = program.code[i];
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < ShaderSourceComponents(instruction, s); ++k) lastUse[instruction.src[s][k]] = i;
    }
    for (ShaderPlane plane : program.result) lastUse[plane] = kForever;

    // Linear scan: an instruction's destinations never share a physical plane with its own sources, so that no
    // operation reads a plane that it has begun to write.
    std::vector<ShaderPlane> physical(program.planeCount, -1);
    for (ShaderPlane u = 0; u < uniformCount; ++u) physical[u] = u;
    std::vector<ShaderPlane> freePlanes;
    ShaderPlane next = uniformCount;
    const auto release = [&](ShaderPlane plane) {
        if (plane >= uniformCount && physical[plane] >= 0) {
            freePlanes.push_back(physical[plane]);
            physical[plane] = -1;
        }
    };
    compiled.code.reserve(program.code.size());
    for (int i = 0; i < codeSize; ++i) {
        CKvShaderInstruction instruction = program.code[i];
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < 4; ++k) {
                const ShaderPlane plane = instruction.src[s][k];
                instruction.src[s][k] = k < ShaderSourceComponents(instruction, s) ? physical[plane] : 0;
            }
        for (int k = 0; k < instruction.count; ++k) {
            ShaderPlane& target = physical[instruction.d[k]];
            if (freePlanes.empty()) {
                target = next++;
            } else {
                target = freePlanes.back();
                freePlanes.pop_back();
            }
        }
        const CKvShaderInstruction& original = program.code[i];
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < ShaderSourceComponents(original, s); ++k)
                if (lastUse[original.src[s][k]] == i) release(original.src[s][k]);
        for (int k = 0; k < original.count; ++k) {
            instruction.d[k] = physical[original.d[k]];
            if (lastUse[original.d[k]] < i) release(original.d[k]);  // written but never read
        }
        // A filtered fetch costs most per channel: leave out the channels at the end that nothing reads, such
        // as the alpha of a cube whose colour takes the picture's alpha.
        if (IsFilteredFetch(original.op))
            while (instruction.count > 0 && lastUse[original.d[instruction.count - 1]] < i) --instruction.count;
        compiled.code.push_back(instruction);
    }
    for (int k = 0; k < 4; ++k) compiled.result[k] = physical[program.result[k]];
    compiled.planeCount = static_cast<std::uint32_t>(next);
    return compiled;
}
