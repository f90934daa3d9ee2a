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

// A probe that names a layer reads that layer's input, what the layers below made of the picture, so that an
// eyedropper bound to the layer never picks up its own change or the layers above; for a layer the render does
// not draw it reads the finished picture and says so, and never another layer's input.
TEST(Readout, AProbeOfALayerReadsItsInputAndNoOtherLayers) {
    auto picture = MakePicture(kWidth, kHeight, TestPixels());
    CTestCompositionSource source;
    source.inputs["A"] = picture.get();
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    const auto gain = [](const char* name) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("GainOffset"));
        (void)layer->SetNumber(CKvString(name), 1.0, CKvString("0"));  // doubles the channel
        return layer;
    };
    (void)grading->AddLayer(gain("gain.r"));
    (void)grading->AddLayer(gain("gain.g"));
    auto unknown = std::make_unique<CKvGradingLayer>();
    unknown->SetShaderId(CKvString("NoSuchShader"));
    (void)grading->AddLayer(std::move(unknown));
    const CKvGradingLayer foreign;  // a layer of no grading the render draws
    const CKvString gradingName = source.AddGrading(*grading);

    // Column 2 of row 0 is (1.5, 2.0, 0.75): red doubled by the first layer, green by the second.
    const struct {
        const CKvGradingLayer* layer;
        bool finished;
        float red, green;
    } cases[] = {{nullptr, false, 3.0f, 4.0f},
                 {grading->FindLayer(0), false, 1.5f, 2.0f},
                 {grading->FindLayer(1), false, 3.0f, 2.0f},
                 {grading->FindLayer(2), false, 3.0f, 4.0f},  // draws nothing, but its input is there
                 {&foreign, true, 3.0f, 4.0f}};
    CKvSoftwareCompositingEngine engine;
    for (const auto& c : cases) {
        CKvColourProbe& probe = engine.GetColourProbes()[0];
        probe = CKvColourProbe{};
        probe.x = 2;
        probe.layer = c.layer;
        probe.requested = true;
        auto target = CKvImageBuffer::Create(kWidth, kHeight, FloatRgba());
        ASSERT_TRUE(RenderInto(engine, source, CKvString("A|") + gradingName, *target)) << engine.GetLastError();
        EXPECT_NEAR(PixelsOf(*target)[2][1], 4.0f, 1e-5);  // the picture itself is the finished one
        EXPECT_TRUE(probe.ready);
        EXPECT_FALSE(probe.requested);
        EXPECT_EQ(probe.finishedPicture, c.finished);
        EXPECT_NEAR(probe.rgba[0], c.red, 1e-5);
        EXPECT_NEAR(probe.rgba[1], c.green, 1e-5);
        EXPECT_NEAR(probe.rgba[2], 0.75f, 1e-5);
    }
}
