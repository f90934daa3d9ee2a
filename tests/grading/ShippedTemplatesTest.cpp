#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/ScriptInterpreter.h"
#include "cpushader/EffectCatalogue.h"
#include "grading/GradingLayer.h"
#include "grading/ShaderDeclaration.h"
#include "support/FileBytes.h"

namespace {

namespace fs = std::filesystem;

/// Every shipped file of one extension below a data folder, in path order.
std::vector<fs::path> ShippedFiles(const char* folder, const char* extension) {
    std::vector<fs::path> files;
    const fs::path root = fs::path(TINTARA_SOURCE_DIR) / "data" / folder;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

/// The catalogue effects that a pass name stands for: the adaptive LUT pass becomes one of the three LUT effects
/// by the file it is given, so all three must be served.
std::vector<const CKvCpuEffect*> EffectsOfPass(const std::string& pass) {
    if (CKvString(pass.c_str()).EqualsNoCase("Korvex.LUT.Adaptive"))
        return {FindCpuEffect(CKvString("Korvex.LUT.1D")), FindCpuEffect(CKvString("Korvex.LUT.3D")),
                FindCpuEffect(CKvString("Korvex.LUT.1D3D"))};
    return {FindCpuEffect(CKvString(pass.c_str()))};
}

/// The parameters an effect reads in any of its variants: with every option off and with every option on.
std::set<std::string> ParametersRead(const CKvCpuEffect& effect) {
    std::set<std::string> names;
    std::array<std::uint8_t, 64> options{};
    for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{1}}) {
        options.fill(value);
        const CKvShaderProgram program = BuildCpuEffect(effect, options.data());
        for (const CKvString& name : program.parameters) names.insert(name.GetText());
    }
    return names;
}

std::vector<std::string> SplitPasses(const std::string& list) {
    std::vector<std::string> passes;
    std::stringstream in(list);
    std::string token;
    while (std::getline(in, token, ';')) {
        const auto first = token.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) continue;
        passes.push_back(token.substr(first, token.find_last_not_of(" \t\r\n") - first + 1));
    }
    return passes;
}

}  // namespace

TEST(ShippedTemplates, EachParsesRunsAndFeedsEveryParameterItsPassesRead) {
    const std::vector<fs::path> templates = ShippedFiles("shaders", ".kvtp");
    ASSERT_GE(templates.size(), 60u);
    std::set<std::string> ids;
    for (const fs::path& path : templates) {
        SCOPED_TRACE(path.string());
        // The library finds templates one folder deep, by file name.
        EXPECT_EQ(path.parent_path().parent_path(), fs::path(TINTARA_SOURCE_DIR) / "data" / "shaders");
        EXPECT_TRUE(ids.insert(path.stem().string()).second) << "two templates of one name";

        CKvGradingLayer layer;
        CKvOwningStringMap<CKvShaderTextureDecl> textures;
        CKvOwningStringMap<CKvShaderLookupTable> tables;
        CKvScriptInterpreter script;
        CKvString passList(path.stem().string().c_str());
        double minPixelSize = 0;
        CKvString error;
        ASSERT_TRUE(CKvShaderDeclarationParser::Parse(CKvString(ReadFileBytes(path).c_str()), layer, textures, tables,
                                                      &script, passList, minPixelSize, &error))
            << error.GetText();
        if (script.IsLoaded()) {
            ASSERT_TRUE(script.Run(&error)) << error.GetText();
        }
        for (const auto& entry : tables) (void)entry.value->Refresh(script);

        const std::vector<std::string> passes = SplitPasses(passList.GetText());
        ASSERT_FALSE(passes.empty());
        EXPECT_LE(passes.size(), 4u) << "the engines run at most four passes of a layer";
        for (const std::string& pass : passes) {
            for (const CKvCpuEffect* effect : EffectsOfPass(pass)) {
                ASSERT_NE(effect, nullptr) << "no effect " << pass;
                for (const std::string& name : ParametersRead(*effect)) {
                    // "__" names are the LUT coordinate mappings that the engine binds itself.
                    if (name.starts_with("__")) continue;
                    EXPECT_TRUE(std::isfinite(script.GetVariable(CKvString((name + ".x").c_str()), NAN)))
                        << pass << " reads " << name << ", which the template does not give";
                }
            }
        }
        // Every value the template computes is a number at its defaults.
        for (std::uint32_t i = 0; const CKvString* name = script.GetVariableName(i); ++i)
            for (const char* component : {".x", ".y", ".z", ".w"})
                EXPECT_FALSE(std::isnan(script.GetVariable(*name + component, 0))) << name->GetText() << component;
    }
}

TEST(ShippedTemplates, ThePrimarysBandWeightsStayWithinZeroAndOneAndSumToOne) {
    // The three ranges blend by these weights: one above 1 would brighten the midtones beyond their gain, and a
    // negative one would pull in the wrong range's correction.
    const std::string text =
        ReadFileBytes(fs::path(TINTARA_SOURCE_DIR) / "data" / "shaders" / "Color" / "Primary.kvtp");
    const struct { double lowMid, midHigh; } cases[] = {{0.4, 0.6}, {0.2, 0.8}, {0.7, 0.72}, {0.05, 0.95}};
    for (const auto& c : cases) {
        CKvGradingLayer layer;
        CKvOwningStringMap<CKvShaderTextureDecl> textures;
        CKvOwningStringMap<CKvShaderLookupTable> tables;
        CKvScriptInterpreter script;
        CKvString passList("Primary");
        double minPixelSize = 0;
        CKvString error;
        ASSERT_TRUE(CKvShaderDeclarationParser::Parse(CKvString(text.c_str()), layer, textures, tables, &script,
                                                      passList, minPixelSize, &error))
            << error.GetText();
        (void)script.SetVariable(CKvString("rangeLowMid.x"), nullptr, c.lowMid);
        (void)script.SetVariable(CKvString("rangeMidHigh.x"), nullptr, c.midHigh);
        ASSERT_TRUE(script.Run(&error)) << error.GetText();
        CKvShaderLookupTable* weights = tables.Find(CKvString("ranges"));
        ASSERT_NE(weights, nullptr);
        (void)weights->Refresh(script);
        const std::vector<float>& data = weights->GetData();
        float lowest = 1, highest = 0, worstSum = 0;
        for (std::uint32_t i = 0; i < CKvShaderLookupTable::kWidth; ++i) {
            const float* w = &data[std::size_t(i) * 4];
            lowest = std::min({lowest, w[0], w[1], w[2]});
            highest = std::max({highest, w[0], w[1], w[2]});
            worstSum = std::max(worstSum, std::fabs(w[0] + w[1] + w[2] - 1.0f));
        }
        EXPECT_GE(lowest, -1e-3f) << c.lowMid << " " << c.midHigh;
        EXPECT_LE(highest, 1.001f) << c.lowMid << " " << c.midHigh;
        EXPECT_LE(worstSum, 1e-5f) << c.lowMid << " " << c.midHigh;
        // Each range holds fully on its own: the shadows at black, the midtones between the two ends.
        const auto entry = [&](double luma) { return &data[std::size_t(std::lround(luma * 1023)) * 4]; };
        EXPECT_NEAR(entry(0)[0], 1.0f, 1e-6f);
        EXPECT_NEAR(entry((c.lowMid + c.midHigh) / 2)[1], 1.0f, 1e-3f);
        EXPECT_NEAR(entry(1)[2], 1.0f, 1e-6f);
    }
}
