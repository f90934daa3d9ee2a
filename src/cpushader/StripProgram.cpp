#include "cpushader/StripProgram.h"

#include <algorithm>
#include <limits>

#include "core/CpuFeatures.h"

bool stripkernels::CanRunAvx512() {
#if defined(__x86_64__)
    // The compiler's run-time check also asks the system whether it saves the mask and wide registers.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
}

StripRunner ChooseStripRunner() {
#if defined(__x86_64__)
    const CKvCpuFeatures& features = CKvCpuFeatures::Instance();
    if (features.RunsAvx2()) {
        static const bool wide = stripkernels::CanRunAvx512();
        return wide ? stripkernels::RunStripAvx512 : stripkernels::RunStripAvx2;
    }
#endif
    return stripkernels::RunStripBase;
}

namespace {

bool IsFilteredFetch(EShaderOp op) {
    return op == EShaderOp::Tex1D || op == EShaderOp::Tex2DX || op == EShaderOp::Tex3D;
}

bool WorksPerComponent(EShaderOp op) {
    return op <= EShaderOp::Sqrt;
}

bool WritesOneValue(EShaderOp op) {
    return op >= EShaderOp::Dp3 && op <= EShaderOp::Pow;
}

/// The program's code without what neither a later instruction nor the result reads: the components of an
/// operation that works per component, the copies of an operation that writes one value into several
/// components, and instructions of which nothing is read. Effects compute whole vectors where they need a few
/// channels (most carry an alpha that the result takes from the picture); what is kept is computed as before,
/// so the results keep their bits.
std::vector<CKvShaderInstruction> LiveCode(const CKvShaderProgram& program) {
    std::vector<bool> read(program.planeCount, false);
    for (ShaderPlane plane : program.result) read[plane] = true;
    std::vector<CKvShaderInstruction> kept;
    kept.reserve(program.code.size());
    for (auto it = program.code.rbegin(); it != program.code.rend(); ++it) {
        const CKvShaderInstruction& in = *it;
        CKvShaderInstruction out = in;
        int count = 0;
        if (WorksPerComponent(in.op)) {
            out.src = {};
            for (int k = 0; k < in.count; ++k) {
                if (!read[in.d[k]]) continue;
                out.d[count] = in.d[k];
                for (int s = 0; s < 3; ++s) out.src[s][count] = in.src[s][k];
                ++count;
            }
        } else if (WritesOneValue(in.op)) {
            for (int k = 0; k < in.count; ++k)
                if (read[in.d[k]]) out.d[count++] = in.d[k];
        } else {
            for (int k = 0; k < in.count; ++k)
                if (read[in.d[k]]) count = in.count;
        }
        if (count == 0) continue;
        out.count = static_cast<std::uint8_t>(count);
        for (int k = count; k < 4; ++k) out.d[k] = 0;
        for (int s = 0; s < 3; ++s)
            for (int k = 0; k < ShaderSourceComponents(out, s); ++k) read[out.src[s][k]] = true;
        kept.push_back(out);
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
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
    const std::vector<CKvShaderInstruction> code = LiveCode(program);
    const int codeSize = static_cast<int>(code.size());
    for (int i = 0; i < codeSize; ++i) {
        const CKvShaderInstruction& instruction = code[i];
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
    compiled.code.reserve(code.size());
    for (int i = 0; i < codeSize; ++i) {
        CKvShaderInstruction instruction = code[i];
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
        const CKvShaderInstruction& original = code[i];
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
