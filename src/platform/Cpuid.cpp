#include "platform/Cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

CpuidRegisters Cpuid(std::uint32_t leaf, std::uint32_t subLeaf) {
    CpuidRegisters r;
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, subLeaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
    return r;
}

std::uint64_t ReadXcr0() {
#if defined(__x86_64__) || defined(__i386__)
    std::uint32_t low = 0, high = 0;
    // The instruction by its bytes: the xgetbv mnemonic would need -mxsave for the whole file.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t{high} << 32) | low;
#else
    return 0;
#endif
}

}  // namespace platform
