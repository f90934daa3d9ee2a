#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ScriptInterpreter.h"
#include "cpushader/CpuShaderMachine.h"
#include "cpushader/TextureUnit.h"
#include "grading/GradingLayer.h"
#include "grading/ShaderDeclaration.h"
#include "imaging/ImageBuffer.h"
#include "support/FileBytes.h"

namespace {

using Pixel = std::array<float, 4>;

/// One shipped template made ready to run the way an engine does: declared into a layer, the layer's values set
/// as script variables, the script run and its lookup table filled.
class CShippedLayer {
public:
    CShippedLayer(const std::filesystem::path& relativePath,
                  const std::vector<std::pair<const char*, double>>& values) {
        const std::string text =
            ReadFileBytes(std::filesystem::path(TINTARA_SOURCE_DIR) / "data" / "shaders" / relativePath);
        double minPixelSize = 0;
        CKvString error;
        m_ok = CKvShaderDeclarationParser::Parse(CKvString(text.c_str()), m_layer, m_textures, m_tables, &m_script,
                                                 m_passes, minPixelSize, &error);
        EXPECT_TRUE(m_ok) << error.GetText();
        for (const auto& [name, value] : values) (void)m_script.SetVariable(CKvString(name), nullptr, value);
        if (m_script.IsLoaded()) {
            EXPECT_TRUE(m_script.Run(&error)) << error.GetText();
        }
        for (const auto& entry : m_tables) (void)entry.value->Refresh(m_script);
    }

    /// The layer's passes over a row of pixels, its lookup table bound to unit 2.
    std::vector<Pixel> Apply(const std::vector<Pixel>& pixels, const std::uint8_t* options = nullptr) {
        const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
        const auto width = static_cast<std::uint32_t>(pixels.size());
        auto source = CKvImageBuffer::Create(width, 1, format);
        auto destination = CKvImageBuffer::Create(width, 1, format);
        for (std::uint32_t x = 0; x < width; ++x) source->WritePixelRgbaF(x, 0, pixels[x].data());
        CKvCpuShaderMachine machine;
        for (const auto& entry : m_tables)
            EXPECT_TRUE(machine.SetTexture(entry.value->GetUnit(), CKvShaderLookupTable::kWidth, entry.value->GetRows(),
                                           1, static_cast<std::int32_t>(ETextureTarget::Texture2D), 4,
                                           entry.value->GetData().data(), false));
        std::vector<CKvString> names;
        CKvString rest = m_passes;
        CKvString token;
        while (rest.NextToken(CKvString(";"), token)) names.push_back(token);
        std::vector<Pixel> result;
        EXPECT_TRUE(machine.Run(destination.get(), source.get(), names.data(), static_cast<std::uint32_t>(names.size()),
                                &m_script, {}, options))
            << machine.LastError().GetText();
        for (std::uint32_t x = 0; x < width; ++x) {
            Pixel pixel{};
            destination->ReadPixelRgbaF(x, 0, pixel.data());
            result.push_back(pixel);
        }
        return result;
    }

    [[nodiscard]] bool HasTextures() const { return m_textures.GetCount() > 0; }

private:
    CKvGradingLayer m_layer;
    CKvOwningStringMap<CKvShaderTextureDecl> m_textures;
    CKvOwningStringMap<CKvShaderLookupTable> m_tables;
    CKvScriptInterpreter m_script;
    CKvString m_passes;
    bool m_ok = false;
};

const std::vector<Pixel> kPixels = {{0.02f, 0.03f, 0.01f, 1}, {0.2f, 0.25f, 0.3f, 1}, {0.5f, 0.45f, 0.4f, 1},
                                    {0.9f, 0.8f, 0.85f, 1},   {0.8f, 0.1f, 0.1f, 1},  {0.1f, 0.7f, 0.2f, 1}};

void ExpectScaled(const std::vector<Pixel>& out, const std::vector<Pixel>& in, const std::vector<float>& factors) {
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[i][c], in[i][c] * factors[i], 2e-4) << "pixel " << i << " channel " << c;
}

// The three-band program with every band on: its band weights come from the template's lookup table.
constexpr std::uint8_t kThreeBands[16] = {1};

}  // namespace

TEST(ShippedPrimary, IsTheIdentityAtItsDefaultsAndItsBandWeightsAddUpToOne) {
    CShippedLayer neutral("Color/Primary.kvtp", {});
    ExpectScaled(neutral.Apply(kPixels, kThreeBands), kPixels, std::vector<float>(kPixels.size(), 1.0f));
    // One stop on the overall page doubles every pixel, whatever band weights it.
    CShippedLayer brighter("Color/Primary.kvtp", {{"gain.x", 1}, {"gain.y", 1}, {"gain.z", 1}});
    ExpectScaled(brighter.Apply(kPixels, kThreeBands), kPixels, std::vector<float>(kPixels.size(), 2.0f));
    // The same stop in every band alike is the same doubling.
    CShippedLayer bands("Color/Primary.kvtp", {});
    std::vector<std::pair<const char*, double>> all;
    for (const char* name : {"gainLow.x", "gainLow.y", "gainLow.z", "gainMid.x", "gainMid.y", "gainMid.z", "gainHigh.x",
                             "gainHigh.y", "gainHigh.z"})
        all.emplace_back(name, 1.0);
    CShippedLayer everyBand("Color/Primary.kvtp", all);
    ExpectScaled(everyBand.Apply(kPixels, kThreeBands), kPixels, std::vector<float>(kPixels.size(), 2.0f));
}

TEST(ShippedSecondary, IsTheIdentityAtItsDefaultsAndGradesOnlyWhatItsQualifierSelects) {
    CShippedLayer neutral("Color/Secondary.kvtp", {});
    ExpectScaled(neutral.Apply(kPixels), kPixels, std::vector<float>(kPixels.size(), 1.0f));

    // With every qualifier channel off the key is 1 everywhere: one stop doubles the picture.
    CShippedLayer everywhere("Color/Secondary.kvtp", {{"enableHLS.x", 0},
                                                      {"enableHLS.y", 0},
                                                      {"enableHLS.z", 0},
                                                      {"gain.x", 1},
                                                      {"gain.y", 1},
                                                      {"gain.z", 1},
                                                      {"keyBlur", 0}});
    ExpectScaled(everywhere.Apply(kPixels), kPixels, std::vector<float>(kPixels.size(), 2.0f));

    // Reds only (hue 0 ± 20 degrees, any lightness and saturation): the red pixel doubles, one-pixel pictures
    // keep the blur of the key from reaching its neighbours.
    const std::vector<std::pair<const char*, double>> reds = {
        {"middleHLS.x", 0}, {"rangeHLS.x", 20}, {"toleranceHLS.x", 5}, {"enableHLS.x", 1},
        {"enableHLS.y", 0}, {"enableHLS.z", 0}, {"gain.x", 1},         {"gain.y", 1},
        {"gain.z", 1},      {"keyBlur", 0},     {"keySmoothing", 0}};
    CShippedLayer red("Color/Secondary.kvtp", reds);
    for (std::size_t i = 0; i < kPixels.size(); ++i) {
        const bool isRed = i == 4;
        ExpectScaled(red.Apply({kPixels[i]}), {kPixels[i]}, {isRed ? 2.0f : 1.0f});
    }
}

TEST(ShippedCorrections, LeaveThePictureAsItIsAtTheirDefaults) {
    // Corrections open neutral, so that adding a layer changes nothing until a control moves; only the looks
    // and filters, and the bleach bypass, show their effect at once.
    const std::filesystem::path root = std::filesystem::path(TINTARA_SOURCE_DIR) / "data" / "shaders";
    int checked = 0;
    for (const char* folder : {"Color", "Primary", "Ranges", "Keyed", "Grading"})
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            const std::string name = entry.path().stem().string();
            // The stereo match's trip through its log-opponent space and back is not exact: its matrices have four
            // digits.
            if (name == "BleachBypass" || name == "BlurKeyed" || name == "StereoColorMatch") continue;
            SCOPED_TRACE(entry.path().string());
            CShippedLayer layer(std::filesystem::relative(entry.path(), root), {});
            if (layer.HasTextures()) continue;  // a LUT file is no default
            ExpectScaled(layer.Apply(kPixels), kPixels, std::vector<float>(kPixels.size(), 1.0f));
            ++checked;
        }
    EXPECT_GE(checked, 28);
}
