#pragma once

#include <cstdint>
#include <span>

#include "core/String.h"
#include "cpushader/ShaderBuilder.h"

/// Writes the program of one effect (see `CKvShaderBuilder`).
using CpuEffectBuilder = void (*)(CKvShaderBuilder& builder);

/// One effect of the CPU shader machine: its name as compositions and the shader library write it, and the
/// function that builds its program.
struct CKvCpuEffect {
    const char* name;
    CpuEffectBuilder build;
};

/// Every effect, in the order of the table in cpushader/effects/EffectTable.cpp. Fixed when the program is
/// built: nothing registers effects at run time.
[[nodiscard]] std::span<const CKvCpuEffect> CpuEffectTable();

/// The key that effects are found by: the CRC-32 register of the upper-cased name (reflected polynomial
/// 0xEDB88320, starting at 0xFFFFFFFF, without the final inversion). Names match without regard to case.
[[nodiscard]] std::uint32_t CpuEffectKey(const CKvString& name);

/// The effect of that name, or null.
[[nodiscard]] const CKvCpuEffect* FindCpuEffect(const CKvString& name);

/// The effect's program for a run with these options and mode.
[[nodiscard]] CKvShaderProgram BuildCpuEffect(const CKvCpuEffect& effect, const std::uint8_t* options = nullptr,
                                              std::uint32_t mode = 0);
