#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "EngineFixture.h"
#include "core/StringMap.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/ShaderDeclaration.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

namespace {

constexpr std::int32_t kWidth = 9, kHeight = 7;

/// A picture of odd width for the templates: a grainy grey ground with a thin bright line across, a thin dark line
/// down, soft colour on the right and black, negative and above-white corners, so that filters, keys and line
/// effects all find something to act on.
std::vector<Pixel> GroundPixels() {
    std::vector<Pixel> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // A little grain, so that the smoothing filters have something to smooth.
            const float grain = 0.01f * static_cast<float>((x * 7 + y * 13) % 5 - 2);
            Pixel p{0.3f + 0.02f * x + grain, 0.3f - grain, 0.3f - 0.01f * x, 1};
            if (x >= 6) p = {0.7f, 0.25f, 0.15f, 1};
            if (y == 3) p = {0.9f, 0.9f, 0.85f, 1};
            if (x == 2) p = {0.05f, 0.06f, 0.08f, 1};
            pixels.push_back(p);
        }
    pixels[0] = {0, 0, 0, 1};
    pixels[kWidth - 1] = {-0.2f, -0.1f, 0.1f, 1};
    pixels[(kHeight - 1) * kWidth] = {1.6f, 1.4f, 1.2f, 1};
    pixels[kHeight * kWidth - 1] = {0.2f, 0.8f, 0.3f, 0.5f};
    return pixels;
}

/// A layer of the template with every number moved off its default (defaults of 0 to 0.3, others to 1.5 times
/// themselves) and every LUT list naming a shipped LUT.
std::unique_ptr<CKvGradingLayer> OffDefaultLayer(const std::filesystem::path& file) {
    CKvGradingLayer declared;
    CKvOwningStringMap<CKvShaderTextureDecl> textures;
    CKvOwningStringMap<CKvShaderLookupTable> tables;
    CKvString passes;
    double minPixelSize = 0;
    EXPECT_TRUE(CKvShaderDeclarationParser::Parse(CKvString(ReadFileBytes(file).c_str()), declared, textures, tables,
                                                  nullptr, passes, minPixelSize));
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString(file.stem().string().c_str()));
    for (std::uint32_t i = 0; i < declared.GetCount(); ++i) {
        const CKvProperty* property = declared.GetAt(i);
        if (textures.Find(property->GetName())) {
            if (property->GetString().IsEmpty())
                (void)layer->SetText(property->GetName(), CKvString("Teal Orange.cube"), CKvString());
            continue;
        }
        const double value = property->GetDouble(0.0);
        // A qualifier with its channels off keys the whole picture.
        const bool qualifier = property->GetName().StartsWith(CKvString("enableHLS"), false);
        (void)layer->SetNumber(property->GetName(), qualifier ? 0.0 : value == 0 ? 0.3 : value * 1.5, CKvString());
    }
    return layer;
}

class GradingRender : public ::testing::Test {
protected:
    GradingRender() : picture(MakePicture(kWidth, kHeight, GroundPixels())) {
        source.inputs["A"] = picture.get();
        engine.EnableErrorReport(true);
        (void)engine.TakeErrorReport();
    }
    CRenderResult RenderGrading(CKvGrading& grading) {
        const CKvString name = source.AddGrading(grading);
        return RenderString(engine, source, CKvString("A|") + name, kWidth, kHeight);
    }
    static bool Changed(const CRenderResult& result) {
        const std::vector<Pixel> original = GroundPixels();
        for (std::size_t i = 0; i < original.size(); ++i)
            for (int c = 0; c < 4; ++c)
                if (!(std::fabs(result.pixels[i][c] - original[i][c]) <= 1e-4f)) return true;
        return false;
    }

    TempFolder folder;
    std::unique_ptr<CKvImageBuffer> picture;
    CTestCompositionSource source;
    CKvSoftwareCompositingEngine engine;
};

}  // namespace

TEST_F(GradingRender, EveryShippedTemplateChangesThePictureWithoutAnError) {
    const std::filesystem::path root = std::filesystem::path(TINTARA_SOURCE_DIR) / "data" / "shaders";
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // The pass-through key is the identity by design.
        if (entry.path().extension() != ".kvtp" || entry.path().stem() == "PassThrough") continue;
        SCOPED_TRACE(entry.path().string());
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        (void)grading->AddLayer(OffDefaultLayer(entry.path()));
        const CRenderResult result = RenderGrading(*grading);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(engine.GetLastErrorDetail(), 0u);
        EXPECT_FALSE(engine.HasErrorReport()) << engine.TakeErrorReport().GetText();
        EXPECT_TRUE(Changed(result));
        ++checked;
    }
    EXPECT_GE(checked, 70);
}

TEST_F(GradingRender, EveryShippedLookChangesThePictureWithoutAnError) {
    const std::filesystem::path root = std::filesystem::path(TINTARA_SOURCE_DIR) / "data" / "looks";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.path().extension() != ".look") continue;
        SCOPED_TRACE(entry.path().string());
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        CKvString error;
        ASSERT_TRUE(
            grading->ReadLookFile(CKvString(ReadFileBytes(entry.path()).c_str()), nullptr, nullptr, true, &error))
            << error.GetText();
        const CRenderResult result = RenderGrading(*grading);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(engine.GetLastErrorDetail(), 0u);
        EXPECT_FALSE(engine.HasErrorReport()) << engine.TakeErrorReport().GetText();
        EXPECT_TRUE(Changed(result));
        ++checked;
    }
    EXPECT_EQ(checked, 8);
}

TEST_F(GradingRender, AMissingLutOrShaderReportsAndTheNextFrameRenders) {
    CKvRef<CKvGrading> missingLut = MakeRef<CKvGrading>();
    auto lutLayer = std::make_unique<CKvGradingLayer>();
    lutLayer->SetShaderId(CKvString("LUT"));
    (void)lutLayer->SetText(CKvString("LUT"), CKvString("no such table.cube"), CKvString());
    (void)missingLut->AddLayer(std::move(lutLayer));
    CRenderResult result = RenderGrading(*missingLut);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(engine.GetLastErrorDetail(), 1u);
    // The missing-texture pattern stands in for the table: red in the first cell, whatever the picture.
    for (const Pixel& pixel : result.pixels) EXPECT_EQ(pixel, (Pixel{1, 0, 0, 1}));

    // A shader id that is neither a template nor a program: the report names it, with its markup escaped so
    // that no link can be planted through an id.
    CKvRef<CKvGrading> unknown = MakeRef<CKvGrading>();
    auto unknownLayer = std::make_unique<CKvGradingLayer>();
    unknownLayer->SetShaderId(CKvString("No<a href=\"exec:x\">Such</a>"));
    (void)unknown->AddLayer(std::move(unknownLayer));
    result = RenderGrading(*unknown);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(Changed(result));
    ASSERT_TRUE(engine.HasErrorReport());
    const CKvString report = engine.TakeErrorReport();
    EXPECT_EQ(report, CKvString("<h4>Missing or incomplete shader: <fg yellow>No&lt;a href=\"exec:x\"&gt;Such&lt;/a&gt;"
                                "</fg></h4>"));

    CKvRef<CKvGrading> good = MakeRef<CKvGrading>();
    auto gain = std::make_unique<CKvGradingLayer>();
    gain->SetShaderId(CKvString("GainOffset"));
    (void)gain->SetNumber(CKvString("gain.r"), 1.0, CKvString("0"));
    (void)good->AddLayer(std::move(gain));
    result = RenderGrading(*good);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(engine.GetLastErrorDetail(), 0u);
    EXPECT_NEAR(result.pixels[kWidth * (kHeight - 1)][0], 3.2f, 1e-5);  // 1.6 doubled
    EXPECT_NEAR(result.pixels[kWidth * (kHeight - 1)][1], 1.4f, 1e-5);
}

// A float input that a grading reads where it lies: a table's layer that mixes by its opacity still sees the
// picture under it, after a layer that does not run.
TEST_F(GradingRender, ATableLayerOverAFloatInputMixesByItsOpacity) {
    const auto render = [&](float opacity) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        auto missing = std::make_unique<CKvGradingLayer>();
        missing->SetShaderId(CKvString("No_Such_Shader"));
        (void)grading->AddLayer(std::move(missing));
        auto table = std::make_unique<CKvGradingLayer>();
        table->SetShaderId(CKvString("LUT"));
        (void)table->SetText(CKvString("LUT"), CKvString("Teal Orange.cube"), CKvString());
        table->SetOpacity(opacity);
        (void)grading->AddLayer(std::move(table));
        return RenderGrading(*grading);
    };
    const CRenderResult whole = render(1.0f), half = render(0.5f);
    ASSERT_TRUE(whole.ok && half.ok) << whole.error << half.error;
    ASSERT_TRUE(Changed(whole));
    const std::vector<Pixel> original = GroundPixels();
    for (std::size_t i = 0; i < original.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(half.pixels[i][c], 0.5f * original[i][c] + 0.5f * whole.pixels[i][c], 1e-5) << i << " " << c;
}

TEST_F(GradingRender, GivesTheSameBytesForOneAndEightThreads) {
    std::vector<Pixel> big;
    for (int i = 0; i < 37 * 23; ++i)
        big.push_back({std::sin(i * 0.37f) * 1.2f, std::cos(i * 0.11f), (i % 7) * 0.2f - 0.1f, 1.0f - (i % 5) * 0.1f});
    auto input = MakePicture(37, 23, big);
    source.inputs["B"] = input.get();
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    for (const char* file : {"Filters/Blur.kvtp", "Color/Primary.kvtp", "Looks/Sepia.kvtp"})
        (void)grading->AddLayer(OffDefaultLayer(std::filesystem::path(TINTARA_SOURCE_DIR) / "data" / "shaders" / file));
    const CKvString name = source.AddGrading(*grading);
    const CKvString composition = CKvString("B|") + name + CKvString("|B|*channelview18|*fade 0.3");
    std::vector<Pixel> results[2];
    const std::uint32_t threads[2] = {1, 8};
    for (int i = 0; i < 2; ++i) {
        CKvSoftwareCompositingEngine own;
        own.SetThreadCount(threads[i]);
        const CRenderResult result = RenderString(own, source, composition, 37, 23);
        ASSERT_TRUE(result.ok) << result.error;
        results[i] = result.pixels;
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(Pixel)), 0);
}

TEST_F(GradingRender, ConvertsTheInputColourSpaceByItsBuiltInDeclaration) {
    // Gamma 2.2 to linear (the last curve; nothing below 0), then (colour + black level) x exposure. A curve number
    // past the last, or below 0, selects the last curve too.
    for (const double inputCurve : {8.0, -1.0, 1e30}) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("Korvex.ColorSpace"));
        (void)layer->SetNumber(CKvString("InputCurve"), inputCurve, CKvString("0"));
        for (const char* c : {"x", "y", "z"}) {
            (void)layer->SetNumber(CKvString("Exposure.") + CKvString(c), 2, CKvString("1"));
            (void)layer->SetNumber(CKvString("BlackLevel.") + CKvString(c), 0.1, CKvString("0"));
        }
        (void)grading->AddLayer(std::move(layer));
        const CRenderResult result = RenderGrading(*grading);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_FALSE(engine.HasErrorReport()) << engine.TakeErrorReport().GetText();
        const std::vector<Pixel> in = GroundPixels();
        for (std::size_t i = 0; i < in.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                const float linear = in[i][c] > 0 ? std::pow(in[i][c], 2.2f) : 0.0f;
                ASSERT_NEAR(result.pixels[i][c], (linear + 0.1f) * 2, 2e-4) << inputCurve << " " << i << " " << c;
            }
            EXPECT_EQ(result.pixels[i][3], in[i][3]);
        }
    }
}

// A render into 16-bit pictures draws its last term, a LUT or the last layer of a grading, straight into the
// target where nothing needs that result as a picture. Every render must come out as reading a float render back
// into 16 bits would give it, bit for bit: where the pass draws into the target, and where it may not (a layer
// that mixes by its opacity, a layer after it that does not run, a LUT before a grading, a term after a pass
// drawn at once), over the input itself and over a copy of it.
TEST_F(GradingRender, A16BitTargetHoldsWhatReadingAFloatRenderBackGives) {
    const std::filesystem::path shaders = std::filesystem::path(TINTARA_SOURCE_DIR) / "data" / "shaders";
    const auto table = [](float opacity) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("LUT"));
        (void)layer->SetText(CKvString("LUT"), CKvString("Teal Orange.cube"), CKvString());
        layer->SetOpacity(opacity);
        return layer;
    };
    const auto missingTable = [] {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("LUT"));
        (void)layer->SetText(CKvString("LUT"), CKvString("no such table.cube"), CKvString());
        return layer;
    };
    const struct {
        const char* name;
        const char* before;  // the terms between the input and the grading
        std::vector<std::unique_ptr<CKvGradingLayer>> (*layers)(const std::filesystem::path&);
    } cases[] = {
        {"a table", "",
         [](const std::filesystem::path&) {
             std::vector<std::unique_ptr<CKvGradingLayer>> layers;
             auto layer = std::make_unique<CKvGradingLayer>();
             layer->SetShaderId(CKvString("LUT"));
             (void)layer->SetText(CKvString("LUT"), CKvString("Teal Orange.cube"), CKvString());
             layers.push_back(std::move(layer));
             return layers;
         }},
        {"a primary, then a blur", "",
         [](const std::filesystem::path& root) {
             std::vector<std::unique_ptr<CKvGradingLayer>> layers;
             layers.push_back(OffDefaultLayer(root / "Color/Primary.kvtp"));
             layers.push_back(OffDefaultLayer(root / "Filters/Blur.kvtp"));
             return layers;
         }},
        {"a flipped input through a primary", "|*flipv",
         [](const std::filesystem::path& root) {
             std::vector<std::unique_ptr<CKvGradingLayer>> layers;
             layers.push_back(OffDefaultLayer(root / "Color/Primary.kvtp"));
             return layers;
         }},
    };
    std::vector<std::pair<std::string, CKvRef<CKvGrading>>> gradings;
    for (const auto& entry : cases) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        for (auto& layer : entry.layers(shaders)) (void)grading->AddLayer(std::move(layer));
        gradings.emplace_back(std::string(entry.before), grading);
    }
    for (const float opacity : {0.5f, 1.0f}) {
        // A table that mixes by its opacity, or a table followed by a layer that cannot run.
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        (void)grading->AddLayer(table(opacity));
        if (opacity == 1.0f) (void)grading->AddLayer(missingTable());
        gradings.emplace_back(std::string(), grading);
    }
    std::vector<CKvString> compositions;
    for (const auto& [before, grading] : gradings)
        compositions.push_back(CKvString("A") + CKvString(before.c_str()) + "|" + source.AddGrading(*grading));
    // A LUT as the last term, over the input itself and over a copy of it, and a LUT with a grading after it.
    const CKvString cube =
        CKvString((std::filesystem::path(TINTARA_SOURCE_DIR) / "data" / "luts" / "Teal Orange.cube").c_str());
    compositions.push_back(CKvString("A|") + cube + "|*lut");
    compositions.push_back(CKvString("A|*flipv|") + cube + "|*lut");
    compositions.push_back(CKvString("A|") + cube + "|*lut|" + source.AddGrading(*gradings.front().second));
    // A grading drawn at once, with a term after it.
    compositions.push_back(CKvString("A|") + source.AddGrading(*gradings.front().second) + "!|*flipv");
    const CKvPixelFormat words(EPixelLayout::Rgba, EPixelPrecision::Int16, EChannelOrder::Rgb, false, true);
    for (const CKvString& composition : compositions) {
        SCOPED_TRACE(composition.GetText());
        const auto render = [&](const CKvPixelFormat& format) {
            auto target = CKvImageBuffer::Create(kWidth, kHeight, format);
            EXPECT_TRUE(RenderInto(engine, source, composition, *target)) << engine.GetLastError();
            return target;
        };
        const std::unique_ptr<CKvImageBuffer> direct = render(words), floats = render(FloatRgba());
        auto readBack = CKvImageBuffer::Create(kWidth, kHeight, words);
        std::vector<float> row(4 * kWidth);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            floats->ReadRowRgbaF(y, 0, kWidth, row.data());
            ASSERT_TRUE(readBack->WriteRowRgbaF(y, 0, kWidth, row.data(), true));
        }
        for (std::uint32_t y = 0; y < kHeight; ++y)
            EXPECT_EQ(std::memcmp(direct->GetRows()[y], readBack->GetRows()[y], 8 * kWidth), 0) << "row " << y;
    }
}

TEST_F(GradingRender, ATextureDeclaredAsACubeTakesOnlyACube) {
    // As the viewer's texture pool: the three-strip look's table is a cube texture, which a 1D file cannot fill.
    folder.WriteFile("ramp.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
    folder.WriteFile("cube.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const std::filesystem::path strip =
        std::filesystem::path(TINTARA_SOURCE_DIR) / "data" / "shaders" / "Looks" / "ThreeStrip.kvtp";
    const struct {
        const char* file;
        std::uint32_t detail;
    } cases[] = {{"ramp.cube", 1}, {"cube.cube", 0}};
    for (const auto& [file, detail] : cases) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        std::unique_ptr<CKvGradingLayer> layer = OffDefaultLayer(strip);
        (void)layer->SetText(CKvString("stripTable"), CKvString(folder.File(file).c_str()), CKvString());
        (void)grading->AddLayer(std::move(layer));
        const CRenderResult result = RenderGrading(*grading);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(engine.GetLastErrorDetail(), detail) << file;
    }
}
