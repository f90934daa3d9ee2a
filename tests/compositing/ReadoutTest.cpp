#include <gtest/gtest.h>

#include <atomic>

#include "EngineFixture.h"
#include "core/Thread.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "support/TempFolder.h"

namespace {

constexpr std::int32_t kWidth = 5, kHeight = 3;

/// A scope's reader: counts the pictures it was started for.
class CCountingReader final : public CKvThread {
public:
    CCountingReader() : CKvThread("Readout test") {}
    ~CCountingReader() override { Wait(); }
    std::atomic<int> runs{0};

protected:
    void Run() override { ++runs; }
};

}  // namespace

TEST(Readout, FillsTheClientsImageAndStartsIt) {
    TempFolder folder;
    auto picture = MakePicture(kWidth, kHeight, TestPixels());
    CTestCompositionSource source;
    source.inputs["A"] = picture.get();
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("GainOffset"));
    (void)layer->SetNumber(CKvString("gain.r"), 1.0, CKvString("0"));
    (void)grading->AddLayer(std::move(layer));
    const CKvString gradingName = source.AddGrading(*grading);

    CKvSoftwareCompositingEngine engine;
    CCountingReader reader;
    EXPECT_EQ(engine.SetReadoutClient(&reader, 1), 1);
    EXPECT_EQ(engine.GetReadoutImage(nullptr), nullptr);
    CKvImageBuffer* image = engine.GetReadoutImage(&reader);
    ASSERT_NE(image, nullptr);

    auto target = CKvImageBuffer::Create(kWidth, kHeight, FloatRgba());
    CKvRenderRequest request;
    request.composition = CKvString("A|*readout|") + gradingName;
    request.source = &source;
    request.canvasWidth = request.outputWidth = kWidth;
    request.canvasHeight = request.outputHeight = kHeight;
    request.outputRect = CKvRect{0, 0, kWidth, kHeight};
    request.target = target.get();
    request.readoutSlot = 1;
    request.readoutEnabled = true;
    // The probe of the final picture, at column 2 of row 0 (1.5, 2.0, 0.75 with red doubled).
    engine.GetColourProbes()[0].x = 2;
    engine.GetColourProbes()[0].requested = true;
    ASSERT_TRUE(engine.Render(request)) << engine.GetLastError();
    reader.Wait();
    EXPECT_EQ(reader.runs.load(), 1);
    // The readout holds the picture the grading reads: the input, ungraded.
    EXPECT_EQ(PixelsOf(*image), TestPixels());
    EXPECT_NEAR(PixelsOf(*target)[2][0], 3.0f, 1e-5);
    const CKvColourProbe& probe = engine.GetColourProbes()[0];
    EXPECT_TRUE(probe.ready);
    EXPECT_FALSE(probe.requested);
    EXPECT_NEAR(probe.rgba[0], 3.0f, 1e-5);
    EXPECT_NEAR(probe.rgba[1], 2.0f, 1e-5);
}
