#include <gtest/gtest.h>

#include "core/ScriptInterpreter.h"
#include "cpushader/CpuShaderMachine.h"
#include "imaging/ImageBuffer.h"

TEST(EffectRun, GainMultipliesEveryComponent) {
    auto source = CKvImageBuffer::Create(
        20, 3, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    ASSERT_TRUE(source);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 20; ++x) {
            const float rgba[4] = {0.1f * x, 0.2f * y, 0.5f, 1.0f};
            source->WritePixelRgbaF(x, y, rgba);
        }
    auto destination = CKvImageBuffer::Create(
        20, 3, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    CKvScriptInterpreter parameters;
    ASSERT_TRUE(parameters.SetVariable("gain.x", nullptr, 2.0));
    ASSERT_TRUE(parameters.SetVariable("gain.y", nullptr, 3.0));
    ASSERT_TRUE(parameters.SetVariable("gain.z", nullptr, 0.5));
    ASSERT_TRUE(parameters.SetVariable("gain.w", nullptr, 1.0));
    CKvCpuShaderMachine machine;
    const CKvString names[] = {"GAIN"};
    ASSERT_TRUE(machine.Run(destination.get(), source.get(), names, 1, &parameters, {}))
        << machine.LastError().GetText();
    float rgba[4];
    destination->ReadPixelRgbaF(7, 2, rgba);
    EXPECT_EQ(rgba[0], (0.1f * 7) * 2.0f);
    EXPECT_EQ(rgba[1], (0.2f * 2) * 3.0f);
    EXPECT_EQ(rgba[2], 0.25f);
    EXPECT_EQ(rgba[3], 1.0f);
}
