#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "colour/Lut.h"
#include "colour/LutReader.h"
#include "core/ScriptInterpreter.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "grading/ShaderDeclaration.h"
#include "support/FileBytes.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(TINTARA_SOURCE_DIR) / "data";

std::vector<fs::path> FilesOf(const fs::path& folder, const char* extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

/// The shipped templates by id (file name without extension).
std::map<std::string, fs::path> Templates() {
    std::map<std::string, fs::path> templates;
    for (const fs::path& path : FilesOf(kData / "shaders", ".kvtp")) templates[path.stem().string()] = path;
    return templates;
}

}  // namespace

TEST(ShippedLooks, EachReadsAndSetsOnlyParametersItsTemplatesDeclare) {
    SetLookMaskIO(&CKvMask::LookIO());
    const std::map<std::string, fs::path> templates = Templates();
    const std::vector<fs::path> looks = FilesOf(kData / "looks", ".look");
    ASSERT_EQ(looks.size(), 8u);
    std::map<std::string, int> shadersUsed;
    int masked = 0;
    for (const fs::path& path : looks) {
        SCOPED_TRACE(path.string());
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        CKvRef<CKvMask> mask;
        CKvString error;
        ASSERT_TRUE(grading->ReadLookFile(CKvString(ReadFileBytes(path).c_str()), &mask, nullptr, false, &error))
            << error.GetText();
        ASSERT_GT(grading->GetLayerCount(), 0u);
        for (std::uint32_t i = 0; i < grading->GetLayerCount(); ++i) {
            const CKvGradingLayer& layer = *grading->GetLayer(i);
            const std::string id = layer.GetShaderId().GetText();
            ++shadersUsed[id];
            const auto found = templates.find(id);
            ASSERT_NE(found, templates.end()) << "no template " << id;
            if (layer.GetData().vectorMask != 0) {
                ASSERT_TRUE(mask) << "a layer uses the mask, but the look has none";
                ++masked;
            }
            // A parameter that the template does not declare would be a typing error nothing ever reads.
            CKvGradingLayer declared;
            CKvOwningStringMap<CKvShaderTextureDecl> textures;
            CKvOwningStringMap<CKvShaderLookupTable> tables;
            CKvString passes;
            double minPixelSize = 0;
            ASSERT_TRUE(CKvShaderDeclarationParser::Parse(CKvString(ReadFileBytes(found->second).c_str()), declared,
                                                          textures, tables, nullptr, passes, minPixelSize));
            for (const auto& entry : layer.GetData().GetMap()) {
                EXPECT_NE(declared.Find(entry.value->GetName()), nullptr)
                    << id << " declares no " << entry.value->GetName().GetText();
                if (textures.Contains(entry.value->GetName())) {
                    EXPECT_TRUE(fs::exists(kData / "luts" / entry.value->GetString().GetText()))
                        << "the look names a LUT that does not ship: " << entry.value->GetString().GetText();
                }
            }
        }
    }
    // Between them the looks show a three-range primary, a secondary, a LUT, a multi-pass effect and a soft mask.
    for (const char* shader : {"Primary", "Secondary", "LUT", "NightBleach", "Glow"})
        EXPECT_GT(shadersUsed[shader], 0) << shader;
    EXPECT_GT(masked, 0);
}

TEST(ShippedLuts, EachLoadsAsTheCubeItsHeaderNames) {
    const std::vector<fs::path> luts = FilesOf(kData / "luts", ".cube");
    ASSERT_GE(luts.size(), 3u);
    for (const fs::path& path : luts) {
        SCOPED_TRACE(path.string());
        std::string text = ReadFileBytes(path);
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        CKvLut lut;
        CKvString error;
        ASSERT_TRUE(ReadLut(lut, bytes, CKvString(path.string().c_str()), SKvLutReadOptions(), &error))
            << error.GetText();
        EXPECT_TRUE(lut.Is3D());
        const auto sizeAt = text.find("LUT_3D_SIZE ");
        ASSERT_NE(sizeAt, std::string::npos);
        EXPECT_EQ(lut.GetSize(), static_cast<std::uint32_t>(std::stoul(text.substr(sizeAt + 12))));
    }
    // The three-strip effect's table: 32 entries per axis, as the effect's coordinate scale assumes.
    const std::string strip = ReadFileBytes(kData / "luts" / "Technicolor3Strip.cube");
    EXPECT_NE(strip.find("LUT_3D_SIZE 32\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(kData / "shaders" / "Looks" / "ThreeStrip.kvtp").find("default=\"Technicolor3Strip.cube\""),
              std::string::npos);
}
