// The texts that formats, shader templates and the engines hand to the toolkit as markup read with its parser:
// the controls reach the element hook with their attributes, template pages follow their conditions, script
// blocks reach the script hook, and a report never turns the names it quotes into markup.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compositing/LayerEvaluation.h"
#include "formats/DpxFormat.h"
#include "formats/ImageFileFormat.h"
#include "formats/ImageFileIO.h"
#include "markup/MarkupDocument.h"

namespace {

/// A page that answers as an options page or a shader panel would: every tag it is offered becomes a control
/// (recorded, nothing placed), IF holds when its "condition" is the chosen one, scripts are kept.
class RecordingPage : public CKvMarkupDocument {
public:
    explicit RecordingPage(const char* condition = "") : m_condition(condition) {}

    bool CreateWindowElement(const CKvMarkupElement& element, CKvMarkupObject*&) override {
        if (element.IsClosing() || !element.GetAttributes().size() || element.GetAttribute("name").IsEmpty())
            return false;
        controls.push_back(element.GetTagName().Str() + ":" + element.GetAttribute("name").Str());
        elements.push_back(element);
        return true;
    }
    bool RunScript(const CKvMarkupElement&, const CKvString& script) override {
        scripts.push_back(script.Str());
        return true;
    }
    bool EvaluateCondition(const CKvMarkupElement& element) override {
        return element.GetAttribute("condition") == m_condition;
    }

    std::vector<std::string> controls;
    std::vector<CKvMarkupElement> elements;
    std::vector<std::string> scripts;

private:
    const char* m_condition;
};

/// Whether any run of any text box carries a link.
bool HasLink(const CKvMarkupContainer& container) {
    for (const auto& child : container.GetChildren()) {
        if (child->IsContainer()) {
            if (HasLink(static_cast<const CKvMarkupContainer&>(*child))) return true;
            continue;
        }
        for (const CKvMarkupStyle& run : static_cast<const CKvMarkupTextBox&>(*child).GetRuns()) {
            if (!run.link.IsEmpty()) return true;
        }
    }
    return false;
}

std::string AllText(const CKvMarkupContainer& container) {
    std::string text;
    for (const auto& child : container.GetChildren()) {
        text += child->IsContainer() ? AllText(static_cast<const CKvMarkupContainer&>(*child))
                                     : static_cast<const CKvMarkupTextBox&>(*child).GetText().Str();
    }
    return text;
}

TEST(MarkupTexts, EveryFormatsOptionsReadAsControls) {
    const CKvImageFileIO& io = CKvImageFileIO::Instance();
    int withOptions = 0;
    for (std::uint32_t i = 0; i < io.GetCount(); ++i) {
        const CKvImageFileFormat* format = io.GetFormat(i);
        const CKvString markup = format->GetOptionsMarkup();
        if (markup.IsEmpty()) continue;
        ++withOptions;
        RecordingPage page;
        EXPECT_TRUE(page.AppendMarkup(markup)) << format->GetName().Str();
        EXPECT_FALSE(page.controls.empty()) << format->GetName().Str();
        EXPECT_EQ(AllText(page.GetRoot()).find('<'), std::string::npos) << "no tag is left as text";
    }
    EXPECT_GE(withOptions, 5);

    RecordingPage dpx;
    ASSERT_TRUE(dpx.AppendMarkup(CKvDpxFormat().GetOptionsMarkup()));
    ASSERT_FALSE(dpx.elements.empty());
    const CKvMarkupElement& depth = dpx.elements.front();
    EXPECT_EQ(depth.GetTagName(), "DROPDOWN");
    EXPECT_EQ(depth.GetAttribute("items"), "8 bits,10 bits,12 bits,16 bits");
    EXPECT_EQ(depth.GetAttribute("default"), "10");
}

TEST(MarkupTexts, ShaderTemplatesFollowTheirConditionsAndHandOverTheirScripts) {
    const std::filesystem::path root = std::filesystem::path(TINTARA_SOURCE_DIR) / "data" / "shaders";
    int templates = 0, scripts = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".kvtp") continue;
        std::ifstream in(entry.path());
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        RecordingPage page;
        EXPECT_TRUE(page.AppendMarkup(CKvString(std::string_view(text)))) << entry.path();
        ++templates;
        if (text.find("<KorveScript>") != std::string::npos) {
            EXPECT_EQ(page.scripts.size(), 1u) << entry.path();
            scripts += !page.scripts.empty();
        }
    }
    EXPECT_GT(templates, 20);
    EXPECT_GT(scripts, 3);

    // A page of its tab bar shows its own sliders only.
    std::ifstream in(root / "Color" / "Primary.kvtp");
    const std::string primary{std::istreambuf_iterator<char>(in), {}};
    RecordingPage shadows("pageShadows");
    ASSERT_TRUE(shadows.AppendMarkup(CKvString(std::string_view(primary))));
    const auto has = [&](const char* control) {
        return std::find(shadows.controls.begin(), shadows.controls.end(), control) != shadows.controls.end();
    };
    EXPECT_TRUE(has("SLIDER:gainLow.r"));
    EXPECT_FALSE(has("SLIDER:gain.r"));
    EXPECT_FALSE(has("SLIDER:gainHigh.r"));
}

TEST(MarkupTexts, ReportsQuoteNamesAsText) {
    const CKvString name("<a href=\"exec:Application.Quit\">Grade & \"more\"</a>");
    for (const CKvString& report :
         {CKvLayerEvaluation::MissingShaderReport(name), CKvLayerEvaluation::MissingTemplateReport(name)}) {
        CKvMarkupDocument page;
        ASSERT_TRUE(page.AppendMarkup(report)) << report.Str();
        EXPECT_FALSE(HasLink(page.GetRoot())) << report.Str();
        EXPECT_NE(AllText(page.GetRoot()).find(name.Str()), std::string::npos) << AllText(page.GetRoot());
    }
}

}  // namespace
