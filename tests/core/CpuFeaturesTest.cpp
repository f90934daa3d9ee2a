#include "core/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// A processor made of CPUID answers: leaf -> {eax, ebx, ecx, edx}.
struct FakeProcessor {
    std::map<std::uint32_t, std::array<std::uint32_t, 4>> leaves;
    std::uint64_t xcr0 = 0x7;

    CKvCpuFeatures::Probe Probe() const {
        CKvCpuFeatures::Probe probe;
        probe.cpuid = [this](std::uint32_t leaf, std::uint32_t) {
            const auto found = leaves.find(leaf);
            return found == leaves.end() ? std::array<std::uint32_t, 4>{} : found->second;
        };
        probe.xcr0 = [this] { return xcr0; };
        probe.processorCount = [] { return 12u; };
        return probe;
    }
    void SetBrand(const char* text) {
        char bytes[48] = {};
        std::strncpy(bytes, text, sizeof bytes);
        leaves[0x80000000u][0] = 0x80000004u;
        for (std::uint32_t i = 0; i < 3; ++i) std::memcpy(leaves[0x80000002u + i].data(), bytes + 16 * i, 16);
    }
};

constexpr std::uint32_t kEdxMmxSseSse2 = (1u << 23) | (1u << 25) | (1u << 26);
constexpr std::uint32_t kEcxSsse3 = 1u << 9;
constexpr std::uint32_t kEcxSse41 = 1u << 19;
constexpr std::uint32_t kEcxAvx = (1u << 27) | (1u << 28);  // OSXSAVE and AVX
constexpr std::uint32_t kEcxFmaF16c = (1u << 12) | (1u << 29);

// "GenuineIntel" in EBX, EDX, ECX.
FakeProcessor Modern() {
    FakeProcessor cpu;
    cpu.leaves[0] = {7, 0x756E6547, 0x6C65746E, 0x49656E69};
    cpu.leaves[1] = {0x000106A5, 0, kEcxSsse3 | kEcxSse41 | kEcxAvx | kEcxFmaF16c, kEdxMmxSseSse2};
    cpu.leaves[7] = {0, 1u << 5, 0, 0};
    return cpu;
}

}  // namespace

TEST(CpuFeatures, DecodesVendorSignatureAndBrand) {
    FakeProcessor cpu = Modern();
    cpu.SetBrand("  Intel(R)   Core(TM)  i7 CPU");
    CKvCpuFeatures features(cpu.Probe());
    EXPECT_EQ(features.Vendor(), "GenuineIntel");
    EXPECT_EQ(features.Brand(), " Intel(R) Core(TM) i7 CPU");
    // stepping 5, model bits 10 with extended model 1, family 6.
    EXPECT_EQ(features.Family(), 6u);
    EXPECT_EQ(features.Model(), 26u);
    EXPECT_EQ(features.Stepping(), 5u);
    EXPECT_EQ(features.ProcessorCountText(), "12");

    cpu.leaves[1][0] = 0x00100F40;  // family bits 15, extended family 1, model bits 4
    CKvCpuFeatures amd(cpu.Probe());
    EXPECT_EQ(amd.Family(), 16u);
    EXPECT_EQ(amd.Model(), 4u);
}

TEST(CpuFeatures, AvxNeedsTheSystemToSaveItsState) {
    FakeProcessor cpu = Modern();
    CKvCpuFeatures with(cpu.Probe());
    EXPECT_EQ(with.EnabledFeatureText(), "MMX SSE SSE2 SSSE3 SSE4.1 AVX AVX2 FMA F16C");
    cpu.xcr0 = 0x3;  // the AVX state (bit 2) is not saved
    CKvCpuFeatures without(cpu.Probe());
    EXPECT_EQ(without.EnabledFeatureText(), "MMX SSE SSE2 SSSE3 SSE4.1");
    EXPECT_FALSE(without.IsDetected(static_cast<int>(ECpuFeature::AVX2)));
}

TEST(CpuFeatures, CombinedFlagsFollowTheDetectedSet) {
    FakeProcessor cpu = Modern();
    cpu.leaves[0x80000000u] = {0x80000001u, 0, 0, 0};
    cpu.leaves[0x80000001u] = {0, 0, (1u << 6) | (1u << 11) | (1u << 16), 0};  // SSE4A, XOP, FMA4
    cpu.leaves[7] = {};                                                        // no AVX2
    CKvCpuFeatures features(cpu.Probe());
    EXPECT_TRUE(features.Ssse3OrSse4a());
    EXPECT_FALSE(features.Ssse3WithoutSse41());
    EXPECT_FALSE(features.NoSse41NoSse4a());
    EXPECT_TRUE(features.XopFma4WithoutAvx2());
    EXPECT_TRUE(features.IsEnabled(ECpuFeature::XOP));
    features.SetEnabledFeatures("SSE2");
    EXPECT_TRUE(features.Ssse3OrSse4a());  // computed once, from what was detected
}

TEST(CpuFeatures, SetEnabledFeaturesAndDisable) {
    FakeProcessor cpu = Modern();
    CKvCpuFeatures features(cpu.Probe());
    features.SetEnabledFeatures("sse2   SSSE3 Avx\t NOSUCH SSE\tSSE4.1");
    EXPECT_EQ(features.EnabledFeatureText(), "SSE2 SSSE3 AVX");                        // "SSE\tSSE4.1" is one token
    EXPECT_EQ(features.FeatureText(), "MMX SSE SSE2 SSSE3 SSE4.1 AVX AVX2 FMA F16C");  // kept from before

    cpu.leaves[1][2] &= ~kEcxAvx;
    CKvCpuFeatures noAvx(cpu.Probe());
    noAvx.SetEnabledFeatures("sse2 SSSE3 avx");
    EXPECT_EQ(noAvx.EnabledFeatureText(), "SSE2 SSSE3");

    CKvCpuFeatures again(Modern().Probe());
    EXPECT_TRUE(again.Disable(ECpuFeature::AVX));
    EXPECT_TRUE(again.IsEnabled(ECpuFeature::AVX2));  // disabling AVX leaves AVX2 alone
    EXPECT_FALSE(again.Disable(ECpuFeature::XOP));
    EXPECT_EQ(CKvCpuFeatures::FeatureName(20), "");
    EXPECT_EQ(CKvCpuFeatures::FeatureName(7), "SSE4.1");
}

TEST(CpuFeatures, ThisMachine) {
    const CKvCpuFeatures& features = CKvCpuFeatures::Instance();
#if defined(__x86_64__)
    EXPECT_TRUE(features.IsEnabled(ECpuFeature::SSE2));  // every x86-64 processor has it
    EXPECT_EQ(features.Vendor().GetLength(), 12);
#endif
    EXPECT_GE(features.ProcessorCount(), 1u);
}
