#include "core/CpuFeatures.h"

#include <cstring>

#include "platform/Cpuid.h"
#include "platform/Machine.h"

namespace {

bool Bit(std::uint32_t value, int bit) {
    return ((value >> bit) & 1u) != 0;
}

}  // namespace

CKvCpuFeatures::Probe CKvCpuFeatures::MachineProbe() {
    Probe probe;
    probe.cpuid = [](std::uint32_t leaf, std::uint32_t subLeaf) {
        const platform::CpuidRegisters r = platform::Cpuid(leaf, subLeaf);
        return std::array<std::uint32_t, 4>{r.eax, r.ebx, r.ecx, r.edx};
    };
    probe.xcr0 = [] { return platform::ReadXcr0(); };
    probe.processorCount = [] { return platform::ProcessorCount(); };
    return probe;
}

CKvCpuFeatures& CKvCpuFeatures::Instance() {
    static CKvCpuFeatures features(MachineProbe());
    return features;
}

CKvCpuFeatures::CKvCpuFeatures(const Probe& probe) {
    using F = ECpuFeature;
    std::array<bool, kFeatureCount> found{};
    const auto set = [&found](F feature, bool value) { found[static_cast<int>(feature)] = value; };

    const auto leaf0 = probe.cpuid(0, 0);
    const std::uint32_t highest = leaf0[0];
    char vendor[13] = {};
    std::memcpy(vendor, &leaf0[1], 4);  // EBX, EDX, ECX
    std::memcpy(vendor + 4, &leaf0[3], 4);
    std::memcpy(vendor + 8, &leaf0[2], 4);

    bool avx = false;
    bool avx2 = false, fma = false, fma4 = false, xop = false, f16c = false;
    char brand[49] = {};
    if (highest >= 1) {
        const auto leaf1 = probe.cpuid(1, 0);
        m_signature = leaf1[0];
        const std::uint32_t ecx = leaf1[2], edx = leaf1[3];
        set(F::MMX, Bit(edx, 23));
        set(F::SSE, Bit(edx, 25));
        set(F::SSE2, Bit(edx, 26));
        set(F::SSE3, Bit(ecx, 0));
        set(F::SSSE3, Bit(ecx, 9));
        set(F::SSE41, Bit(ecx, 19));
        set(F::SSE42, Bit(ecx, 20));
        set(F::AES, Bit(ecx, 25));
        set(F::POPCNT, Bit(ecx, 23));
        set(F::RDRAND, Bit(ecx, 30));
        fma = Bit(ecx, 12);
        f16c = Bit(ecx, 29);
        // AVX needs the system to save the SSE and AVX register states (XCR0 bits 1 and 2) as well.
        if (Bit(ecx, 27) && Bit(ecx, 28)) avx = (probe.xcr0() & 0x6) == 0x6;
        if (highest >= 7) avx2 = Bit(probe.cpuid(7, 0)[1], 5);

        const std::uint32_t highestExtended = probe.cpuid(0x80000000u, 0)[0];
        if (highestExtended >= 0x80000001u) {
            const auto extended = probe.cpuid(0x80000001u, 0);
            set(F::Amd3DNowPlus, Bit(extended[3], 30));
            set(F::SSE4A, Bit(extended[2], 6));
            set(F::UAL, Bit(extended[2], 7));
            set(F::RDTSCP, Bit(extended[3], 27));
            xop = Bit(extended[2], 11);
            fma4 = Bit(extended[2], 16);
        }
        if (highestExtended >= 0x80000004u) {
            for (std::uint32_t i = 0; i < 3; ++i) {
                const auto part = probe.cpuid(0x80000002u + i, 0);
                std::memcpy(brand + 16 * i, part.data(), 16);
            }
        }
    }
    // Combined before the AVX condition, as the choosers expect.
    m_xopFma4WithoutAvx2 = xop && fma4 && !avx2;
    set(F::AVX, avx);
    set(F::AVX2, avx && avx2);
    set(F::FMA, avx && fma);
    set(F::FMA4, avx && fma4);
    set(F::XOP, avx && xop);
    set(F::F16C, avx && f16c);

    m_stepping = m_signature & 0xF;
    m_model = ((m_signature >> 16) & 0xF) * 16 + ((m_signature >> 4) & 0xF);
    m_family = ((m_signature >> 8) & 0xF) + ((m_signature >> 20) & 0xFF);
    m_vendor = CKvString(vendor);
    m_brand = CKvString(brand);
    while (m_brand.Replace("  ", " ")) {
    }

    m_detected = found;
    const bool ssse3 = found[static_cast<int>(F::SSSE3)];
    const bool sse4a = found[static_cast<int>(F::SSE4A)];
    const bool sse41 = found[static_cast<int>(F::SSE41)];
    m_ssse3OrSse4a = ssse3 || sse4a;
    m_ssse3WithoutSse41 = ssse3 && !sse4a && !sse41;
    m_noSse41NoSse4a = !sse41 && !sse4a;
    m_processorCount = probe.processorCount();
    m_enabled = m_detected;
}

const CKvString& CKvCpuFeatures::FeatureName(int index) {
    static const CKvString names[kFeatureCount] = {
        CKvString("MMX"),   CKvString("3DNow!+"), CKvString("SSE"),    CKvString("SSE2"),   CKvString("SSE3"),
        CKvString("SSSE3"), CKvString("SSE4A"),   CKvString("SSE4.1"), CKvString("SSE4.2"), CKvString("AES"),
        CKvString("AVX"),   CKvString("AVX2"),    CKvString("FMA"),    CKvString("FMA4"),   CKvString("XOP"),
        CKvString("F16C"),  CKvString("POPCNT"),  CKvString("UAL"),    CKvString("RDTSCP"), CKvString("RDRAND")};
    return index >= 0 && index < kFeatureCount ? names[index] : CKvString::EmptyString();
}

CKvString CKvCpuFeatures::EnabledFeatureText() const {
    CKvString text;
    for (int i = 0; i < kFeatureCount; ++i) {
        if (!m_enabled[i]) continue;
        if (!text.IsEmpty()) text.Append(" ");
        text += FeatureName(i);
    }
    return text;
}

const CKvString& CKvCpuFeatures::FeatureText() {
    if (m_featureText.IsEmpty()) m_featureText = EnabledFeatureText();
    return m_featureText;
}

void CKvCpuFeatures::SetEnabledFeatures(const CKvString& list) {
    m_enabled = m_detected;
    if (m_featureText.IsEmpty()) m_featureText = EnabledFeatureText();
    std::array<bool, kFeatureCount> named{};
    CKvString rest(list);
    CKvString token;
    while (rest.NextToken(" ", token)) {
        token.Trim("\n\t \r");
        for (int i = 0; i < kFeatureCount; ++i) {
            if (token.EqualsNoCase(FeatureName(i).GetText())) named[i] = true;
        }
    }
    for (int i = 0; i < kFeatureCount; ++i) m_enabled[i] = m_enabled[i] && named[i];
}

bool CKvCpuFeatures::Disable(int index) {
    if (index < 0 || index >= kFeatureCount) return false;
    m_enabled[index] = false;
    return m_detected[index];
}
