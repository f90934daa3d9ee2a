#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "grading/GradingLayer.h"
#include "grading/ShaderDeclaration.h"
#include "markup/MarkupDocument.h"
#include "panels/grading/ShaderTemplateReader.h"
#include "support/FileBytes.h"

namespace {

namespace fs = std::filesystem;

/// A page without windows that reads a template into a layer and keeps the controls it asks for.
class TemplatePage : public CKvMarkupDocument {
public:
    explicit TemplatePage(CKvParameterSet& layer) : reader(layer, defaults) {}

    bool CreateWindowElement(const CKvMarkupElement& element, CKvMarkupObject*& object) override {
        object = nullptr;
        CKvTemplateControlPlan plan;
        if (!reader.Read(element, plan)) {
            if (!element.IsClosing()) refused.push_back(element.Name());
            return false;
        }
        if (plan.kind != EKvTemplateControl::None) controls.push_back(std::move(plan));
        return true;
    }
    bool EvaluateCondition(const CKvMarkupElement& element) override {
        const bool holds = reader.EvaluateCondition(element);
        return everyBranch || holds;
    }

    [[nodiscard]] const CKvTemplateControlPlan* Control(const char* name) const {
        for (const auto& plan : controls)
            if (plan.name.EqualsNoCase(name)) return &plan;
        return nullptr;
    }

    CKvParameterSet defaults;
    CKvShaderTemplateReader reader;
    std::vector<CKvTemplateControlPlan> controls;
    std::vector<CKvString> refused;  // opening tags left to the layout
    bool everyBranch = false;        // every IF section is read, whatever its switch
};

CKvString Text(const CKvParameterSet& set, const char* name) {
    const CKvProperty* property = set.Find(CKvString(name));
    return property ? property->GetString() : CKvString("<missing>");
}

CKvString DefaultText(const CKvParameterSet& set, const char* name) {
    const CKvProperty* property = set.Find(CKvString(name));
    return property ? property->GetDefaultString() : CKvString("<missing>");
}

CKvString Shipped(const char* file) {
    return CKvString(ReadFileBytes((fs::path(TINTARA_SOURCE_DIR) / "data" / "shaders" / file).string()).c_str());
}

TEST(ShaderTemplateReader, EveryShippedTemplateReads) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TINTARA_SOURCE_DIR) / "data" / "shaders"))
        if (entry.path().extension() == ".kvtp") files.push_back(entry.path());
    ASSERT_GT(files.size(), 50u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        CKvGradingLayer layer;
        TemplatePage page(layer);
        EXPECT_TRUE(page.AppendMarkup(CKvString(ReadFileBytes(file.string()).c_str())));
        EXPECT_FALSE(page.reader.GetShaderPasses().IsEmpty());
    }
}

// A template's tags are either the layout's styles or elements of the control language, and each control element
// gives its control, on every page: a misspelt or misnamed element would leave a parameter without its control.
TEST(ShaderTemplateReader, EveryShippedTemplateHasOnlyKnownTagsAndEachControlIsBuilt) {
    const std::regex controlTag(
        "<(SLIDER|COLORWHEEL|COLORSELECTOR|COLORPICKER|DROPDOWN|CHECKBOX|GANG|EDITBOX|PRINTERLIGHTS|TABBAR|"
        "TEXTURELIST|RANGEWHEEL|RANGECONTROL)[\\s>]",
        std::regex::icase);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TINTARA_SOURCE_DIR) / "data" / "shaders")) {
        if (entry.path().extension() != ".kvtp") continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        const std::string text = ReadFileBytes(entry.path().string());
        CKvGradingLayer layer;
        TemplatePage page(layer);
        page.everyBranch = true;
        ASSERT_TRUE(page.AppendMarkup(CKvString(text.c_str())));
        for (const CKvString& tag : page.refused) {
            const auto& sheet = page.GetStyleSheet();
            EXPECT_TRUE(
                tag.EqualsNoCase("b") || tag.EqualsNoCase("p") ||
                std::any_of(sheet.begin(), sheet.end(),
                            [&](const CKvMarkupStyle& style) { return style.name.EqualsNoCase(tag.GetText()); }))
                << "unknown tag <" << tag.GetText() << ">";
        }
        const auto expected = static_cast<std::size_t>(
            std::distance(std::sregex_iterator(text.begin(), text.end(), controlTag), std::sregex_iterator()));
        EXPECT_EQ(page.controls.size(), expected);
        for (const auto& plan : page.controls) EXPECT_FALSE(plan.name.IsEmpty());
    }
    EXPECT_GT(files, 50u);
}

// Showing an ungraded correction must leave it neutral: the page and condition switches are no grade.
TEST(ShaderTemplateReader, ShowingAnUngradedPrimaryKeepsItNeutral) {
    CKvGradingLayer layer;
    layer.SetShaderId(CKvString("Primary"));
    TemplatePage page(layer);
    ASSERT_TRUE(page.AppendMarkup(Shipped("Color/Primary.kvtp")));
    EXPECT_TRUE(layer.IsNeutral());
    // Shown, the layer gets nothing: its page and values stand at the template's defaults until changed.
    EXPECT_EQ(layer.GetCount(), 0u);
    EXPECT_EQ(Text(page.defaults, "pageOverall"), "1");
    EXPECT_EQ(Text(page.defaults, "pageShadows"), "0");
    EXPECT_EQ(page.reader.GetShaderPasses(), "Korvex.Primary");

    // Only the overall page's controls are built.
    const CKvTemplateControlPlan* gain = page.Control("gain.r");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->kind, EKvTemplateControl::Slider);
    EXPECT_DOUBLE_EQ(gain->min, -4);
    EXPECT_DOUBLE_EQ(gain->max, 4);
    EXPECT_DOUBLE_EQ(gain->step, 0.01);
    EXPECT_EQ(page.Control("gainLow.r"), nullptr);
    EXPECT_EQ(Text(layer, "gainLow.r"), "<missing>");

    // A grade and another page survive a rebuild, which still reads as graded.
    layer.SetNumber(CKvString("gain.r"), 0.5, CKvString("0"));
    layer.SetNumber(CKvString("pageOverall"), 0, CKvString("N0"));
    layer.SetNumber(CKvString("pageShadows"), 1, CKvString("N0"));
    TemplatePage again(layer);
    ASSERT_TRUE(again.AppendMarkup(Shipped("Color/Primary.kvtp")));
    EXPECT_EQ(Text(layer, "gain.r"), "0.5");
    EXPECT_EQ(Text(layer, "pageShadows"), "1");
    EXPECT_EQ(Text(layer, "pageOverall"), "0");
    EXPECT_NE(again.Control("gainLow.r"), nullptr);
    EXPECT_EQ(again.Control("gain.r"), nullptr);
    EXPECT_FALSE(layer.IsNeutral());
}

TEST(ShaderTemplateReader, ShowingAnUngradedCorrectionKeepsItNeutral) {
    const std::pair<const char*, const char*> corrections[] = {{"Primary", "Color/Primary.kvtp"},
                                                               {"Secondary", "Color/Secondary.kvtp"}};
    for (const auto& [shader, file] : corrections) {
        SCOPED_TRACE(shader);
        CKvGradingLayer layer;
        layer.SetShaderId(CKvString(shader));
        for (int build = 0; build < 2; ++build) {
            TemplatePage page(layer);
            ASSERT_TRUE(page.AppendMarkup(Shipped(file)));
            EXPECT_TRUE(layer.IsNeutral());
        }
        // A rebuild of a layer that holds every declaration writes nothing: the shared payload stays shared.
        const CKvGradingLayer copy(layer);
        TemplatePage page(layer);
        ASSERT_TRUE(page.AppendMarkup(Shipped(file)));
        EXPECT_EQ(layer.GetSharedData().Get(), copy.GetSharedData().Get());
    }
}

// A layer saved with the old empty switch defaults turns neutral again once it is shown.
TEST(ShaderTemplateReader, SwitchesWithEmptyDefaultsAreMarkedNoGrade) {
    CKvGradingLayer layer;
    layer.SetShaderId(CKvString("Primary"));
    layer.SetNumber(CKvString("pageOverall"), 1, CKvString());
    TemplatePage page(layer);
    ASSERT_TRUE(page.AppendMarkup(Shipped("Color/Primary.kvtp")));
    EXPECT_EQ(Text(layer, "pageOverall"), "1");
    EXPECT_TRUE(layer.IsNeutral());
}

TEST(ShaderTemplateReader, FirstDeclarationWins) {
    CKvParameterSet layer;
    TemplatePage page(layer);
    ASSERT_TRUE(
        page.AppendMarkup(CKvString("<SLIDER name=lift default=0.25><EDITBOX name=lift default=3>"
                                    "<SLIDER name=quiet default=2 noop=1>"
                                    "<RANGECONTROL enable=e name=m range=r tolerance=t invert=i noop=1>")));
    EXPECT_EQ(Text(page.defaults, "lift"), "0.25");
    EXPECT_EQ(DefaultText(page.defaults, "lift"), "0.25");
    ASSERT_EQ(page.controls.size(), 4u);
    EXPECT_EQ(page.controls[1].text, "0.25");
    EXPECT_EQ(DefaultText(page.defaults, "quiet"), "N2");
    // Every parameter an element declares carries its no-grade mark, a range's groups and invert switch too.
    for (const char* name : {"e.x", "m.x", "r.y", "t.z", "i"})
        EXPECT_EQ(DefaultText(page.defaults, name).Left(1), "N") << name;
    EXPECT_EQ(layer.GetCount(), 0u);

    // A value the layer holds keeps it and takes the declared default, no-grade mark included.
    layer.SetNumber(CKvString("quiet"), 5, CKvString());
    TemplatePage again(layer);
    ASSERT_TRUE(again.AppendMarkup(CKvString("<SLIDER name=quiet default=2 noop=1>")));
    EXPECT_EQ(Text(layer, "quiet"), "5");
    EXPECT_EQ(DefaultText(layer, "quiet"), "N2");
    EXPECT_EQ(again.controls[0].value, 5);
}

TEST(ShaderTemplateReader, ElementsDeclareTheirParameters) {
    struct Case {
        const char* markup;
        std::vector<std::pair<const char*, const char*>> values;  // expected declarations, "<missing>" for none
    };
    const Case cases[] = {
        {"<EXTERN name=gain default=\"0.5, 0.6, 0.7, 1\">",
         {{"gain.r", "0.5"}, {"gain.g", "0.6"}, {"gain.b", "0.7"}, {"gain.a", "1"}}},
        {"<EXTERN name=gain.x default=\"0.5, 0.6\">", {{"gain.x", "1"}, {"gain.x.r", "<missing>"}}},
        {"<EXTERN name=tint default=\"0.5, x, 0.2\">",
         {{"tint.r", "0.5"}, {"tint.g", "1"}, {"tint.b", "0.2"}, {"tint.a", "<missing>"}}},
        {"<HWCOLOR name=lift.r id=3 default=0.5>", {{"lift.r", "1"}, {"lift.g", "1"}, {"lift.b", "1"}}},
        {"<HWCOLOR name=lift id=3 default=\"0.1,0.2,0.3\">", {{"lift.r", "0.1"}, {"lift.b", "0.3"}}},
        {"<HWVECTOR name=\"a, b.x, c\" id=4 default=\"1,2,3\">", {{"a.r", "1"}, {"b.x", "2"}, {"c.r", "3"}}},
        {"<PRINTERLIGHTS name=lights>", {{"lights.r", "0"}, {"lights.b", "0"}}},
        {"<COLORWHEEL name=lift.lo>", {{"lift.lo.r", "<missing>"}}},
        {"<CHECKBOX name=flip default=yes>", {{"flip", "1"}}},
        {"<CHECKBOX name=mix default=0.5>", {{"mix", "0.5"}}},
        {"<EDITBOX name=count default=many>", {{"count", "1"}}},
        {"<IF condition=show default=1>a</IF>", {{"show", "1"}}},
        {"<RANGECONTROL enable=en name=hls range=rng tolerance=tol invert=inv defaultinvert=on>",
         {{"en.x", "1"}, {"hls.x", "180"}, {"hls.z", "0.5"}, {"rng.y", "0"}, {"inv", "1"}}},
        {"<RANGEWHEEL name=c range=r tolerance=t default=\"1,2,3\">", {{"c.z", "3"}, {"r.x", "0"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.markup);
        CKvParameterSet layer;
        TemplatePage page(layer);
        ASSERT_TRUE(page.AppendMarkup(CKvString(test.markup)));
        for (const auto& [name, value] : test.values) EXPECT_EQ(Text(page.defaults, name), value) << name;
        EXPECT_EQ(layer.GetCount(), 0u);
    }
}

TEST(ShaderTemplateReader, ControlSizes) {
    CKvParameterSet layer;
    TemplatePage page(layer);
    ASSERT_TRUE(
        page.AppendMarkup(CKvString("<CHECKBOX name=a><CHECKBOX name=b size=10><CHECKBOX name=c size=40>"
                                    "<SLIDER name=d size=5><RANGECONTROL enable=e name=f range=g "
                                    "tolerance=h size=30><COLORPICKER name=i size=90>")));
    ASSERT_EQ(page.controls.size(), 6u);
    const std::pair<std::int32_t, std::int32_t> expected[] = {{15, 15}, {21, 15},   {40, 15},
                                                              {21, 21}, {296, 157}, {21, 21}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(page.controls[i].width, expected[i].first) << i;
        EXPECT_EQ(page.controls[i].height, expected[i].second) << i;
    }
}

TEST(ShaderTemplateReader, DropDownSelection) {
    struct Case {
        const char* markup;
        std::int32_t selected;
    };
    const Case cases[] = {
        {"<DROPDOWN name=m items=\"a,b,c\">", -1},
        {"<DROPDOWN name=m default=2 items=\"a,b\" values=\"1,3\">", 0},  // equally near: the earlier
        {"<DROPDOWN name=m default=2.9 items=\"a,b\" values=\"1,3\">", 1},
        {"<DROPDOWN name=m default=5 values=\",,4,5\">", 1},  // leading commas skipped, values as items
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.markup);
        CKvParameterSet layer;
        TemplatePage page(layer);
        ASSERT_TRUE(page.AppendMarkup(CKvString(test.markup)));
        ASSERT_EQ(page.controls.size(), 1u);
        EXPECT_EQ(page.controls[0].selected, test.selected);
    }
}

TEST(ShaderTemplateReader, TabBarPages) {
    CKvParameterSet layer;
    layer.SetNumber(CKvString("two"), 1, CKvString("N0"));
    layer.SetNumber(CKvString("Tab3"), 1, CKvString("N0"));
    TemplatePage page(layer);
    ASSERT_TRUE(
        page.AppendMarkup(CKvString("<TABBAR name=t tabs=\"A,B,C\" variables=\"one,two\">"
                                    "<IF condition=Tab3><SLIDER name=three></IF>")));
    ASSERT_EQ(page.controls.size(), 1u);
    EXPECT_EQ(page.controls[0].selected, 1);
    const std::vector<CKvString> variables{CKvString("one"), CKvString("two"), CKvString("Tab3")};
    EXPECT_EQ(page.reader.GetTabVariables(), variables);
    // A later page is shown off, its section left out, and the layer is left as it is.
    EXPECT_EQ(page.Control("three"), nullptr);
    EXPECT_EQ(Text(layer, "Tab3"), "1");
    EXPECT_EQ(Text(layer, "one"), "<missing>");

    CKvParameterSet fresh;
    TemplatePage other(fresh);
    ASSERT_TRUE(other.AppendMarkup(CKvString("<TABBAR name=t tabs=\"A,B\" default=b>")));
    EXPECT_EQ(other.controls[0].selected, 1);
    EXPECT_EQ(Text(fresh, "Tab2"), "<missing>");
    EXPECT_EQ(Text(other.defaults, "Tab2"), "1");
}

TEST(ShaderTemplateReader, BindingsNeedAnId) {
    CKvParameterSet layer;
    TemplatePage page(layer);
    ASSERT_TRUE(
        page.AppendMarkup(CKvString("<HWVALUE name=v id=7 min=-2 max=2 forcemax=1><HWVALUE name=w>"
                                    "<HWCOLOR name=c id=9 max=\"2,2,2\"><HWSLIDER name=s id=1>")));
    ASSERT_EQ(page.reader.GetValueBindings().size(), 1u);
    const CKvHardwareBinding& value = page.reader.GetValueBindings()[0];
    EXPECT_EQ(value.id, 7u);
    EXPECT_DOUBLE_EQ(value.min[0], -2);
    EXPECT_DOUBLE_EQ(value.span[2], 4);
    EXPECT_FALSE(value.forceMin);
    EXPECT_TRUE(value.forceMax);
    ASSERT_EQ(page.reader.GetColourBindings().size(), 1u);
    EXPECT_EQ(page.reader.GetColourBindings()[0].names[1], "c.g");
    EXPECT_DOUBLE_EQ(page.reader.GetColourBindings()[0].span[1], 2);
    EXPECT_EQ(Text(page.defaults, "w"), "1");
    EXPECT_EQ(Text(page.defaults, "s"), "1");
}

}  // namespace

// A parameter that a layer lacks is drawn at the engines' declaration of it and shown at the page's, and the first
// change writes the page's: in every shipped template the two must be one value, or the picture jumps.
TEST(ShaderTemplateReader, ThePagesDefaultsAreTheEnginesInEveryShippedTemplate) {
    std::size_t compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TINTARA_SOURCE_DIR) / "data" / "shaders")) {
        if (entry.path().extension() != ".kvtp") continue;
        SCOPED_TRACE(entry.path().string());
        const CKvString text(ReadFileBytes(entry.path().string()).c_str());
        CKvGradingLayer shown;
        TemplatePage page(shown);
        ASSERT_TRUE(page.AppendMarkup(text));
        CKvGradingLayer declared;
        CKvOwningStringMap<CKvShaderTextureDecl> textures;
        CKvOwningStringMap<CKvShaderLookupTable> tables;
        CKvString passes;
        double minPixelSize = 0;
        ASSERT_TRUE(CKvShaderDeclarationParser::Parse(text, declared, textures, tables, nullptr, passes, minPixelSize));
        for (std::uint32_t i = 0; i < page.defaults.GetCount(); ++i) {
            const CKvProperty* onPage = page.defaults.GetAt(i);
            const CKvProperty* engine = declared.Find(onPage->GetName());
            if (engine == nullptr) continue;
            ++compared;
            double a = 0, b = 0;
            if (onPage->GetString().ToDouble(a) && engine->GetString().ToDouble(b))
                EXPECT_DOUBLE_EQ(a, b) << onPage->GetName().GetText();
            else
                EXPECT_EQ(onPage->GetString(), engine->GetString()) << onPage->GetName().GetText();
        }
    }
    EXPECT_GT(compared, 200u);
}
