#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "core/String.h"

/// The instruction-set features, by the index that settings and logs use.
enum class ECpuFeature : int {
    MMX = 0,
    Amd3DNowPlus,
    SSE,
    SSE2,
    SSE3,
    SSSE3,
    SSE4A,
    SSE41,
    SSE42,
    AES,
    AVX,
    AVX2,
    FMA,
    FMA4,
    XOP,
    F16C,
    POPCNT,
    UAL,
    RDTSCP,
    RDRAND,
};

/// The processor: vendor, brand, family, model, stepping, logical processor count, and twenty instruction-set
/// features, each as detected and as enabled. Every kernel with SSE or AVX variants picks its variant once from
/// the enabled set, so that restricting it at start-up switches the whole program to plainer code. Built on the
/// first Instance, on the main thread during start-up; only read afterwards.
class CKvCpuFeatures {
public:
    static constexpr int kFeatureCount = 20;

    /// What detection reads of the machine: CPUID, XCR0 and the processor count. Tests pass a fake processor.
    struct Probe {
        std::function<std::array<std::uint32_t, 4>(std::uint32_t leaf, std::uint32_t subLeaf)> cpuid;  // eax…edx
        std::function<std::uint64_t()> xcr0;
        std::function<unsigned()> processorCount;
    };
    /// The probe of this machine.
    [[nodiscard]] static Probe MachineProbe();

    [[nodiscard]] static CKvCpuFeatures& Instance();

    explicit CKvCpuFeatures(const Probe& probe);

    [[nodiscard]] bool IsEnabled(int index) const { return index >= 0 && index < kFeatureCount && m_enabled[index]; }
    [[nodiscard]] bool IsEnabled(ECpuFeature feature) const { return IsEnabled(static_cast<int>(feature)); }
    [[nodiscard]] bool IsDetected(int index) const { return index >= 0 && index < kFeatureCount && m_detected[index]; }
    /// "SSE4.1"…; empty for an index out of range.
    [[nodiscard]] static const CKvString& FeatureName(int index);
    /// The names of the enabled features in index order, separated by one blank.
    [[nodiscard]] CKvString EnabledFeatureText() const;
    /// EnabledFeatureText as it was when first asked (or when SetEnabledFeatures first ran); the log header's.
    [[nodiscard]] const CKvString& FeatureText();
    /// Enables exactly the detected features named in the blank-separated list (case-insensitive); unknown names
    /// are ignored, and a feature that was not detected cannot be enabled.
    void SetEnabledFeatures(const CKvString& list);
    /// Clears the enabled flag; answers whether the feature was detected.
    bool Disable(int index);
    bool Disable(ECpuFeature feature) { return Disable(static_cast<int>(feature)); }

    [[nodiscard]] const CKvString& Vendor() const { return m_vendor; }
    [[nodiscard]] const CKvString& Brand() const { return m_brand; }
    [[nodiscard]] std::uint32_t Signature() const { return m_signature; }
    [[nodiscard]] std::uint32_t Family() const { return m_family; }
    [[nodiscard]] std::uint32_t Model() const { return m_model; }
    [[nodiscard]] std::uint32_t Stepping() const { return m_stepping; }
    [[nodiscard]] std::uint32_t ProcessorCount() const { return m_processorCount; }
    [[nodiscard]] CKvString ProcessorCountText() const { return CKvString::FromUInt(m_processorCount); }

    // Combinations of the detected features that some kernel choosers read; they do not follow later changes
    // of the enabled set.
    [[nodiscard]] bool Ssse3OrSse4a() const { return m_ssse3OrSse4a; }
    [[nodiscard]] bool Ssse3WithoutSse41() const { return m_ssse3WithoutSse41; }
    [[nodiscard]] bool NoSse41NoSse4a() const { return m_noSse41NoSse4a; }
    [[nodiscard]] bool XopFma4WithoutAvx2() const { return m_xopFma4WithoutAvx2; }
    /// AVX2 and AVX both enabled: what every kernel compiled for AVX2 needs.
    [[nodiscard]] bool RunsAvx2() const { return IsEnabled(ECpuFeature::AVX2) && IsEnabled(ECpuFeature::AVX); }

private:
    std::array<bool, kFeatureCount> m_detected{};
    std::array<bool, kFeatureCount> m_enabled{};
    CKvString m_featureText;
    std::uint32_t m_signature = 0;
    std::uint32_t m_model = 0;
    std::uint32_t m_family = 0;
    std::uint32_t m_stepping = 0;
    std::uint32_t m_processorCount = 0;
    CKvString m_vendor;
    CKvString m_brand;
    bool m_ssse3OrSse4a = false;
    bool m_ssse3WithoutSse41 = false;
    bool m_noSse41NoSse4a = false;
    bool m_xopFma4WithoutAvx2 = false;
};
