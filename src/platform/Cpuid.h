#pragma once

#include <cstdint>

namespace platform {

struct CpuidRegisters {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

/// The processor's CPUID leaf and sub-leaf; all zero where the processor has no CPUID (not x86).
[[nodiscard]] CpuidRegisters Cpuid(std::uint32_t leaf, std::uint32_t subLeaf = 0);
/// XGETBV of register 0 (XCR0: the register states the system saves); 0 where it is not available. Callers
/// check the OSXSAVE bit of CPUID leaf 1 first.
[[nodiscard]] std::uint64_t ReadXcr0();

}  // namespace platform
