#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/ScriptInterpreter.h"
#include "core/XMLReader.h"
#include "grading/FloatingWindow.h"
#include "grading/Framing.h"
#include "grading/KeyframedGrading.h"
#include "grading/PanScan.h"
#include "grading/ShaderDeclaration.h"
#include "grading/TransformationStack.h"
#include "support/Mutations.h"

namespace {

constexpr std::string_view kXmlSyntax("<>/\"=,.;:%-0123456789 \n\t");

/// A pan and scan, floating window, framing and stack written into one document, each under its own element.
std::string SampleDocument() {
    CKvString text("<root>\n<panandscan>\n");
    CKvRef<CKvPanScan> panScan = MakeRef<CKvPanScan>(0);
    panScan->SetValueAtCurrent(CKvPanScan::PanX, 3);
    CKvRef<CKvFloatingWindow> window = MakeRef<CKvFloatingWindow>();
    window->SetCornerAtCurrent(1, 2);
    CKvCropSpec crop;
    (void)crop.Parse(CKvString("L5%"));
    panScan->WriteXml(text, 2, true, &crop, window.Get());
    text += "</panandscan>\n";
    CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    framing->WriteXml(text, 0);
    text += "<stack>\n";
    CKvRef<CKvTransformationStack> stack = MakeRef<CKvTransformationStack>();
    CKvStackGeometry geometry;
    geometry.gridColumns = geometry.gridRows = 2;
    geometry.grid.assign(8, 1.5);
    stack->SetKeyframe(geometry);
    stack->WriteXml(text, 2);
    text += "</stack>\n<grading>\n";
    auto grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Primary"));
    (void)layer->SetNumber(CKvString("Gain.r"), 1.5, CKvString("1"));
    (void)grading->AddLayer(std::move(layer));
    CKvRef<CKvKeyframedGrading> keyed = MakeRef<CKvKeyframedGrading>(grading);
    keyed->WriteXml(text, 2);
    text += "</grading>\n</root>\n";
    return text.Str();
}

/// Walks the document, handing each known element to its reader; nothing may crash or leak.
void ReadAll(const std::string& document) {
    CKvXMLReader reader;
    if (!reader.Open(CKvString(document), false)) return;
    try {
        if (reader.NextElement() || reader.IsAtEnd()) return;
        while (!reader.NextElement() && !reader.IsAtEnd()) {
            std::unique_ptr<CKvError> error;
            const CKvString tag = reader.GetTagName();
            bool ok = true;
            if (tag.EqualsNoCase("panandscan")) {
                CKvRef<CKvFloatingWindow> window = MakeRef<CKvFloatingWindow>();
                CKvCropSpec crop;
                ok = static_cast<bool>(CKvPanScan::ReadXml(reader, window.Get(), &crop, error));
            } else if (tag.EqualsNoCase("framing")) {
                ok = static_cast<bool>(CKvFraming::ReadXml(reader, error));
            } else if (tag.EqualsNoCase("stack")) {
                CKvRef<CKvTransformationStack> stack = CKvTransformationStack::ReadXml(reader, error);
                ok = static_cast<bool>(stack);
                if (stack) stack->PrepareRender(0.01, 0.01);
            } else if (tag.EqualsNoCase("grading")) {
                CKvRef<CKvKeyframedGrading> keyed = MakeRef<CKvKeyframedGrading>();
                while (ok && !reader.NextElement() && !reader.IsAtEnd()) {
                    if (reader.GetTagName().EqualsNoCase("keyframe")) {
                        ok = keyed->ReadXml(reader, error);
                    } else {
                        (void)reader.SkipElement();
                    }
                }
                keyed->SetFrame(5);
            } else {
                (void)reader.SkipElement();
            }
            if (!ok) {
                EXPECT_NE(error, nullptr) << tag.GetText();
                return;  // the reader stands somewhere inside the element now
            }
        }
    } catch (const CKvXMLParseError&) {
        // The walk's own steps may meet the garbling too.
    }
}

}  // namespace

TEST(ReaderFuzz, MutatedModelDocumentsNeverCrashAndFailuresCarryAReport) {
    const std::string original = SampleDocument();
    ReadAll(original);
    std::mt19937 random(20261228);
    for (int round = 0; round < 1500; ++round) ReadAll(Mutated(original, random, kXmlSyntax));
}

TEST(ReaderFuzz, MutatedLooksAreReadOrRefusedWithoutChangingTheGrading) {
    auto source = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Secondary"));
    (void)layer->SetText(CKvString("Hue"), CKvString("0.25"), CKvString("0"));
    (void)source->AddLayer(std::move(layer));
    CKvString look;
    ASSERT_TRUE(source->WriteLookFile(look, nullptr, 0));
    std::mt19937 random(7);
    for (int round = 0; round < 1500; ++round) {
        auto target = MakeRef<CKvGrading>();
        const std::string text = Mutated(look.View(), random, kXmlSyntax);
        CKvString error;
        if (!target->ReadLookFile(CKvString(text), nullptr, nullptr, true, &error)) {
            EXPECT_EQ(target->GetLayerCount(), 0u);
            EXPECT_FALSE(error.IsEmpty());
        }
    }
}

TEST(ReaderFuzz, MutatedDeclarationsAndMeshesNeverCrash) {
    const std::string declaration =
        "<SHADER passes=\"a;b\"><SLIDER name=\"g.r\" default=2><TEXTURE name=t unit=3 type=2d>"
        "<LOOKUP name=q unit=2 rows=4 r=c><EXTERN name=e default=\"1,2,3,4\">"
        "<KorveScript>c0.x = 0; c0.y = g.x; c1.x = 1; c1.y = 1;</KorveScript>";
    const std::string mesh =
        "VERTICES 3\nFACES 1\nMAPPING PIXELS\nSAMPLING ANISOTROPIC 2\n0 0 1 0 0\n"
        "1 0 1 1 0\n0 1 1 0 1\n[ 0 1 2 ]\n";
    std::mt19937 random(11);
    for (int round = 0; round < 1500; ++round) {
        CKvGradingLayer layer;
        CKvOwningStringMap<CKvShaderTextureDecl> textures;
        CKvOwningStringMap<CKvShaderLookupTable> tables;
        CKvScriptInterpreter script;
        CKvString passes;
        double minPixelSize = 0;
        const std::string text = Mutated(declaration, random, std::string_view("<>\"=;., 0123abc"));
        if (CKvShaderDeclarationParser::Parse(CKvString(text), layer, textures, tables, &script, passes,
                                              minPixelSize) &&
            script.Run()) {
            for (const auto& entry : tables) (void)entry.value->Refresh(script);
        }
        std::unique_ptr<CKvError> meshError;
        const std::unique_ptr<CKvWarpMesh> readMesh =
            CKvWarpMesh::ReadText(CKvString(Mutated(mesh, random, std::string_view("[]# 0123456789.\n"))), meshError);
        EXPECT_EQ(readMesh == nullptr, meshError != nullptr);  // every refusal says why
    }
}
