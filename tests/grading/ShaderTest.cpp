#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/EncipheredFileKey.h"
#include "core/ScriptInterpreter.h"
#include "grading/GradingLayer.h"
#include "grading/ShaderDeclaration.h"
#include "grading/ShaderLibrary.h"
#include "support/TempFolder.h"

namespace {

/// The file bytes of an enciphered text: the magic and the text padded with zeros to whole blocks.
std::string Encipher(const char* magic, const std::string& text, std::uint32_t seed = kDefaultEncipheredFileKeySeed) {
    std::string body = text;
    body.resize((body.size() / 16 + 1) * 16, '\0');
    CKvAes cipher = MakeEncipheredFileCipher(ECipherDirection::Encrypt, seed);
    auto* bytes = reinterpret_cast<std::uint8_t*>(body.data());
    EXPECT_TRUE(cipher.ProcessCbc(bytes, nullptr, bytes, body.size()));
    return std::string(magic) + body;
}

}  // namespace

TEST(ShaderDeclaration, ColourSpaceTemplateDeclaresAndItsScriptRuns) {
    CKvGradingLayer layer;
    for (const char* name : {"BlackLevel.r", "BlackLevel.g", "BlackLevel.b"})
        (void)layer.SetNumber(CKvString(name), 0.1, CKvString("0"));
    (void)layer.SetNumber(CKvString("Exposure.r"), 2, CKvString("1"));
    (void)layer.SetNumber(CKvString("Exposure.g"), 2, CKvString("1"));
    (void)layer.SetNumber(CKvString("Exposure.b"), 2, CKvString("1"));
    (void)layer.SetText(CKvString("BaseLUT"), CKvString("print.cube"), CKvString(""));
    CKvOwningStringMap<CKvShaderTextureDecl> textures;
    CKvOwningStringMap<CKvShaderLookupTable> tables;
    CKvScriptInterpreter script;
    CKvString passes("Korvex.ColorSpace");
    double minPixelSize = -1;
    CKvString error;
    ASSERT_TRUE(CKvShaderDeclarationParser::Parse(CKvShaderLibrary::ColourSpaceDeclaration(), layer, textures, tables,
                                                  &script, passes, minPixelSize, &error))
        << error.GetText();
    EXPECT_EQ(passes, "Korvex.ColorSpace");  // no SHADER element: unchanged
    EXPECT_EQ(minPixelSize, -1);
    ASSERT_EQ(textures.GetCount(), 2u);
    const CKvShaderTextureDecl* base = textures.Find(CKvString("BaseLUT"));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->value, "print.cube");  // the layer's value first
    EXPECT_EQ(base->unit, 3u);
    EXPECT_EQ(base->target, 0u);
    EXPECT_EQ(layer.Find(CKvString("BlackLevel.a"))->GetString(), "0");  // a fourth component was given
    EXPECT_EQ(layer.Find(CKvString("BlackLevel.r"))->GetDefaultString(), "0");
    EXPECT_DOUBLE_EQ(layer.Find(CKvString("BlackLevel.r"))->GetDouble(-1), 0.1);  // the layer's value stays
    ASSERT_TRUE(script.Run());
    EXPECT_NEAR(script.GetVariable(CKvString("BlackLevel.x"), -1), 0.2, 1e-12);
    EXPECT_NEAR(script.GetVariable(CKvString("BlackLevel.z"), -1), 0.2, 1e-12);
    EXPECT_DOUBLE_EQ(script.GetVariable(CKvString("matrixG.y"), -1), 1);
}

TEST(ShaderDeclaration, ElementsDeclareTheirParametersTexturesPassesAndTables) {
    const char* const text =
        "<SHADER name=\"SecondaryPass1\" secondpass=\"SecondaryKeyPass\" MinPixelSize=0.5>\n"
        "<SLIDER name=\"gain\" default=0.5 min=0 max=2>\n"
        "<SLIDER name=\"gain\" default=0.9>\n"  // the first declaration wins
        "<CHECKBOX name=\"enable\" default=on>\n"
        "<COLORWHEEL name=\"lift.r\" default=\"0.1, 0.2, 0.3\">\n"
        "<HWCOLOR name=\"tint\" default=\"0.5\" id=3>\n"   // not a triple: all three 1
        "<EXTERN name=\"gain.x\" default=\"0.5, 0.6\">\n"  // a dotted name is one number: 1
        "<EDITBOX name=\"count\" default=\"many\">\n"
        "<SLIDER name=\"quiet\" default=0 noop=1>\n"
        "<TEXTURE name=\"grain\" unit=4 type=rect wrapy=repeat>\n"
        "<LOOKUP name=\"qualifier\" unit=2 rows=8 r=\"hue\" g=\"lum\">\n"
        "<RANGECONTROL enable=\"on\" name=\"centre\" range=\"width\" tolerance=\"soft\" invert=\"inv\""
        " defaultinvert=\"2\">\n";
    CKvGradingLayer layer;
    CKvOwningStringMap<CKvShaderTextureDecl> textures;
    CKvOwningStringMap<CKvShaderLookupTable> tables;
    CKvString passes("kept?");
    double minPixelSize = 0;
    ASSERT_TRUE(
        CKvShaderDeclarationParser::Parse(CKvString(text), layer, textures, tables, nullptr, passes, minPixelSize));
    EXPECT_EQ(passes, "SecondaryPass1;SecondaryKeyPass");
    EXPECT_DOUBLE_EQ(minPixelSize, 0.5);
    const struct {
        const char* name;
        const char* value;
        const char* defaultText;
    } parameters[] = {
        {"gain", "0.5", "0.5"},     {"enable", "1", "1"},       {"lift.r", "0.1", "0.1"}, {"lift.b", "0.3", "0.3"},
        {"tint.g", "1", "1"},       {"gain.x", "1", "1"},       {"count", "1", "1"},      {"quiet", "0", "N0"},
        {"centre.x", "180", "180"}, {"centre.z", "0.5", "0.5"}, {"on.y", "1", "1"},       {"inv", "2", "2"},
    };
    for (const auto& [name, value, defaultText] : parameters) {
        const CKvProperty* parameter = layer.Find(CKvString(name));
        ASSERT_NE(parameter, nullptr) << name;
        EXPECT_EQ(parameter->GetString(), value) << name;
        EXPECT_EQ(parameter->GetDefaultString(), defaultText) << name;
    }
    const CKvShaderTextureDecl* grain = textures.Find(CKvString("grain"));
    ASSERT_NE(grain, nullptr);
    EXPECT_EQ(grain->target, 0x84F5u);
    EXPECT_TRUE(grain->clampS);
    EXPECT_FALSE(grain->clampT);
    EXPECT_FALSE(grain->interpolate);  // never for rectangle textures

    CKvShaderLookupTable* table = tables.Find(CKvString("qualifier"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetUnit(), 2u);
    CKvScriptInterpreter script;
    CKvString error;
    ASSERT_TRUE(script.SetVariable(CKvString("hue0.x"), &error, 0.0));
    ASSERT_TRUE(script.SetVariable(CKvString("hue0.y"), &error, 0.0));
    ASSERT_TRUE(script.SetVariable(CKvString("hue1.x"), &error, 1.0));
    ASSERT_TRUE(script.SetVariable(CKvString("hue1.y"), &error, 1.0));
    EXPECT_TRUE(table->Refresh(script));
    EXPECT_FALSE(table->Refresh(script));  // unchanged curves: no recomputation
    ASSERT_EQ(table->GetData().size(), 8u * 1024 * 4);
    // Two points on the diagonal: the red channel is the identity; green has no points and reads 1.
    const std::vector<float>& data = table->GetData();
    EXPECT_NEAR(data[1023 * 4], 1.0f, 1e-6);
    EXPECT_NEAR(data[(7 * 1024 + 512) * 4], 512.0f / 1023, 1e-6);
    EXPECT_EQ(data[512 * 4 + 1], 1.0f);
}

TEST(ShaderDeclaration, PagesAndConditionsDeclareSwitchesWithoutDefaults) {
    const struct {
        const char* before;
        const char* expected;
    } cases[] = {
        {"", "0 1 0"},               // none on: the page titled by "default" comes on
        {"Tab3=1", "0 0 1"},         // the layer's own page stays
        {"Tab1=1 Tab3=1", "1 0 0"},  // only the first page that is on stays on
    };
    for (const auto& [before, expected] : cases) {
        CKvGradingLayer layer;
        CKvString rest(before);
        CKvString pair;
        while (rest.NextToken(CKvString(" "), pair)) {
            const int equals = pair.FindChar('=');
            (void)layer.SetText(pair.Left(equals), pair.Mid(equals + 1), CKvString());
        }
        CKvOwningStringMap<CKvShaderTextureDecl> textures;
        CKvOwningStringMap<CKvShaderLookupTable> tables;
        CKvString passes;
        double minPixelSize = 0;
        ASSERT_TRUE(CKvShaderDeclarationParser::Parse(
            CKvString("<TABBAR name=pages tabs=\"Lift,Gamma,Gain\" variables=\"Tab1,,Tab3\" default=gamma>"
                      "<IF condition=\"advanced\" default=1>"),
            layer, textures, tables, nullptr, passes, minPixelSize));
        std::string pages;
        for (const char* name : {"Tab1", "Tab2", "Tab3"}) {
            const CKvProperty* page = layer.Find(CKvString(name));
            ASSERT_NE(page, nullptr) << name;
            EXPECT_TRUE(page->GetDefaultString().IsEmpty()) << name;
            pages += (pages.empty() ? "" : " ") + page->GetString().Str();
        }
        EXPECT_EQ(pages, expected) << before;
        EXPECT_EQ(layer.Find(CKvString("advanced"))->GetString(), "1");
    }
}

TEST(ShaderDeclaration, AScriptThatDoesNotCompileIsReported) {
    CKvGradingLayer layer;
    CKvOwningStringMap<CKvShaderTextureDecl> textures;
    CKvOwningStringMap<CKvShaderLookupTable> tables;
    CKvScriptInterpreter script;
    CKvString passes;
    double minPixelSize = 0;
    CKvString error;
    EXPECT_FALSE(CKvShaderDeclarationParser::Parse(CKvString("<KorveScript>x = = 1;</KorveScript>"), layer, textures,
                                                   tables, &script, passes, minPixelSize, &error));
    EXPECT_FALSE(error.IsEmpty());
}

TEST(ShaderLibrary, FindsListsAndDeciphersTheFolder) {
    TempFolder folder;
    folder.WriteFile("loose.kvtp", "ignored: not in a subfolder");
    folder.WriteFile("Colour/Primary.kvtp", "<SLIDER name=gain>");
    folder.WriteFile("Colour/Primary.afp", Encipher("KVFP", "!!ARBfp1.0\nEND"));
    folder.WriteFile("Colour/Broken.kvtp", std::string("KVTP") + std::string(20, 'x'));  // not whole blocks
    folder.WriteFile("Colour/Tiny.kvtp", "KVTP");                                        // 4 bytes: plain text
    folder.WriteFile("Colour/Grain.nfp", "companion");
    folder.WriteFile("LEGACY/Old.kvtp", Encipher("KVTP", "<EXTERN name=old>"));
    folder.WriteFile("Base/Hidden.kvtp", "base");
    folder.WriteFile("Colour/deep/Deep.kvtp", "too deep");

    CKvShaderLibrary library(CKvString(folder.Path()));
    ASSERT_TRUE(library.FindTemplate(CKvString("primary")));
    EXPECT_EQ(ReadProtectedPresetFile(*library.FindTemplate(CKvString("Primary"))), "<SLIDER name=gain>");
    EXPECT_EQ(CKvShaderLibrary::GetProgramText(*library.FindProgram(CKvString("PRIMARY"))), "!!ARBfp1.0\nEND");
    EXPECT_EQ(library.FindTemplate(CKvString("Broken"))->GetText(), "");
    EXPECT_EQ(library.FindTemplate(CKvString("Tiny"))->GetText(), "KVTP");
    EXPECT_EQ(library.FindTemplate(CKvString("Old"))->GetText(), "<EXTERN name=old>");
    EXPECT_FALSE(library.FindTemplate(CKvString("loose")));
    EXPECT_FALSE(library.FindTemplate(CKvString("Deep")));
    ASSERT_TRUE(library.FindTemplate(CKvString("Hidden")));

    CKvRef<CKvShaderProgramEntry> grain = library.FindProgram(CKvString("Grain"));
    ASSERT_TRUE(grain);
    EXPECT_EQ(grain->GetPath(), CKvString(folder.File("Colour/Grain.afp")));
    EXPECT_EQ(grain->GetText(), "");  // the program itself is missing
    folder.WriteFile("Colour/Grain.afp", "!!ARBfp1.0 grain");
    EXPECT_EQ(grain->GetText(), "!!ARBfp1.0 grain");  // an empty text is read again

    const auto names = [&](bool legacy) {
        std::string joined;
        for (const auto& entry : library.ListTemplates(legacy)) joined += entry->GetName().Str() + " ";
        return joined;
    };
    EXPECT_EQ(names(false), "Broken Primary Tiny ");
    EXPECT_EQ(names(true), "Broken Old Primary Tiny ");
}

TEST(ShaderLibrary, ARescanLeavesHeldEntriesUsableAndTheLastFileOfANameWins) {
    TempFolder folder;
    folder.WriteFile("A/Look.kvtp", "first");
    CKvShaderLibrary library(CKvString(folder.Path()));
    CKvRef<CKvShaderTemplateEntry> held = library.FindTemplate(CKvString("Look"));
    ASSERT_TRUE(held);
    folder.WriteFile("B/Look.kvtp", "second");
    library.Scan();
    EXPECT_EQ(held->GetText(), "first");  // a render thread's entry outlives the scan
    EXPECT_EQ(library.FindTemplate(CKvString("Look"))->GetText(), "second");
    held->ClearText();
    EXPECT_EQ(held->GetText(), "first");

    // Another key seed reads nothing of a file enciphered with the default one.
    folder.WriteFile("A/Secret.kvtp", Encipher("KVTP", "<EXTERN name=s>"));
    CKvShaderLibrary other(CKvString(folder.Path()), kDefaultEncipheredFileKeySeed + 1);
    EXPECT_NE(other.FindTemplate(CKvString("Secret"))->GetText(), "<EXTERN name=s>");
}

TEST(ShaderLibrary, RendersReadTextsWhileThePanelRescansAndClears) {
    TempFolder folder;
    folder.WriteFile("A/Grain.afp", Encipher("KVFP", "!!ARBfp1.0 grain"));
    folder.WriteFile("A/Grain.kvtp", "<SHADER passes=Grain>");
    CKvShaderLibrary library(CKvString(folder.Path()));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> renders;
    for (int t = 0; t < 3; ++t) {
        renders.emplace_back([&] {
            while (!stop.load()) {
                // An entry found before a rescan stays usable after it.
                CKvRef<CKvShaderProgramEntry> program = library.FindProgram(CKvString("Grain"));
                if (program && CKvShaderLibrary::GetProgramText(*program) != "!!ARBfp1.0 grain") ++wrong;
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        library.Scan();
        if (CKvRef<CKvShaderTemplateEntry> entry = library.FindTemplate(CKvString("Grain"))) entry->ClearText();
        if (CKvRef<CKvShaderProgramEntry> entry = library.FindProgram(CKvString("Grain"))) entry->ClearText();
    }
    stop = true;
    for (auto& thread : renders) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
