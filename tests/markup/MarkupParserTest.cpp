// Reading markup into styles, text boxes, commands, containers, shapes and objects.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MarkupFixtures.h"
#include "markup/MarkupDocument.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIResources.h"
#include "support/Mutations.h"

namespace {

/// A document whose hooks answer the way a page of options would: IF decides by its "x" attribute, scripts are
/// kept, and a WIDGET tag becomes an object.
class HookedDocument : public CKvMarkupDocument {
public:
    bool CreateWindowElement(const CKvMarkupElement& element, CKvMarkupObject*& object) override {
        offered.push_back((element.IsClosing() ? "/" : "") + element.GetTagName().Str());
        if (!element.Is("WIDGET") || element.IsClosing()) return false;
        object = AddObject(std::make_unique<FixedObject>("widget", 20, 10));
        return true;
    }
    bool RunScript(const CKvMarkupElement&, const CKvString& script) override {
        scripts.push_back(script.Str());
        return true;
    }
    bool EvaluateCondition(const CKvMarkupElement& element) override { return element.GetAttribute("x") == "1"; }
    void Relayout() override { ++relayouts; }

    std::vector<std::string> offered;
    std::vector<std::string> scripts;
    int relayouts = 0;
};

TEST(MarkupStyle, CompleteAndMergeFollowTheirBits) {
    CKvMarkupStyle base("p", EMarkupStyleFlag::Size, nullptr, 12, 0x11, 0x22, 2, 30);
    EXPECT_EQ(base.indent, 0) << "an indent without its bit is dropped";
    base.Complete();
    EXPECT_EQ(base.flags, 0x3Eu) << "no font: the font bit stays clear";
    EXPECT_EQ(base.size, 12);
    EXPECT_EQ(base.colour, 0xFFFFFFFFu);
    EXPECT_EQ(base.highlight, 0u);
    EXPECT_EQ(base.alignment, 0);

    CKvMarkupStyle target("x", 0, &RegularFont(), 10, 0, 0, 0, 0);
    target.link = "exec:Old";
    target.start = 7;
    target.indent = 5;
    base.name = "blockquote";
    base.indent = 20;
    base.flags |= EMarkupStyleFlag::Block;
    target.Merge(base);
    EXPECT_EQ(target.name, "blockquote");
    EXPECT_EQ(target.font, &RegularFont()) << "a base style without a font never replaces one";
    EXPECT_EQ(target.size, 12);
    EXPECT_EQ(target.indent, 25);
    EXPECT_TRUE(target.Has(EMarkupStyleFlag::Block));
    EXPECT_TRUE(target.link.IsEmpty()) << "merging a style without a link clears the link";
    EXPECT_EQ(target.start, 7);

    target.Merge(CKvMarkupStyle("u", 0, nullptr, 0, 0, 0, 0, 0));
    EXPECT_TRUE(target.Has(EMarkupStyleFlag::Block)) << "a merge never clears the block bit";
}

TEST(MarkupElement, ReadsNamesAndAttributes) {
    const struct {
        const char* tag;
        const char* name;
        bool closing;
        const char* attributes;
    } cases[] = {
        {"a href=exec:Play", "A", false, "href=exec:Play;"},
        {"img src = \"res:Two Words\" align=top", "IMG", false, "src=res:Two Words;align=top;"},
        {"textbox\tposition=\"L10 T10\"\nfill=red", "TEXTBOX", false, "position=L10 T10;fill=red;"},
        {"/b", "B", true, ""},
        {"/a href=x", "A", true, ""},
        {"input checked", "INPUT", false, "checked=;"},
        {"a ==x", "A", false, "x=;"},
        {"window width=600", "WINDOW", false, "width=600;"},
    };
    for (const auto& c : cases) {
        CKvMarkupElement element;
        ASSERT_TRUE(element.Parse(c.tag)) << c.tag;
        EXPECT_EQ(element.GetTagName(), c.name) << c.tag;
        EXPECT_EQ(element.IsClosing(), c.closing) << c.tag;
        std::string attributes;
        for (const auto& [key, value] : element.GetAttributes()) attributes += key.Str() + "=" + value.Str() + ";";
        EXPECT_EQ(attributes, c.attributes) << c.tag;
    }
    CKvMarkupElement window;
    ASSERT_TRUE(window.Parse("Window"));
    EXPECT_EQ(window.GetHash(), CKvMarkupElement::kWindowHash);

    CKvMarkupElement twice;
    ASSERT_TRUE(twice.Parse("x A=1 a=2"));
    EXPECT_EQ(twice.GetAttribute("a"), "1");
    EXPECT_EQ(twice.GetAttribute("b", "none"), "none");

    for (const char* nameless : {"", "/", "  "}) EXPECT_FALSE(CKvMarkupElement().Parse(nameless)) << nameless;
}

TEST(MarkupParser, BuildsTheBoxTree) {
    const struct {
        const char* markup;
        const char* tree;
    } cases[] = {
        {"Hello", "[Hello| p@0]"},
        {"rock & roll", "[rock  roll| p@0]"},
        {"one\ntwo\r\n", "[onetwo| p@0]"},
        {"&LT;x&gt; &amp;&nbsp;.", "[<x> &~.| p@0]"},
        {"<p>one</p>two", "[one| P@0][two| p@0]"},
        {"<b>bold</i>still", "[boldstill| B@0 B@4]"},
        {"<a href=\"exec:Play\">go <b>now</b></a> end", "[go now end| A@0(exec:Play) B@3 p@6]"},
        {"x<h1>Title</h1>y", "[x| p@0][Title| H1@0][y| p@0]"},
        {"a<br>b<tab>c", "[a#b#c| p@0 !0=0/0 !1=0/0]"},
        {"<center>a<tab>b</center>", "[ab| CENTER@0 p@2]"},
        {"<x 50%><y 12><x bad><settab><settab 30%><settab 40><resettabs>",
         "[##^^^^| p@0 !2=50/1 !3=12/0 !4=0/0 !4=30/3 !4=40/1 !5=0/0]"},
        {"<fg red>r</fg>n", "[rn| fg@0 p@1]"},
        {"before<textbox position=\"L10 T10 W50%\">in</textbox>after", "[beforeafter| p@0]{[in| p@0]}"},
        {"<textbox position=\"nonsense\">in</textbox>", "[in| p@0]"},
        {"a</textbox>b", "[ab| p@0]"},
        {"<img src=\"res:Dot\"><img src=\"RES:dot\" align=top>", "[  | p@0 *res:Dot@0 *res:Dot@1]"},
        {"<img src=\"Dot\">", "[ p@0]"},
        {"\"$$$/Test/Greeting=Hello \\\"you\\\"\"", "[Hello \"you\"| p@0]"},
        {"\"$$$/Test/Open=unterminated", "[\"$$$/Test/Open=unterminated| p@0]"},
    };
    for (const auto& c : cases) {
        CKvMarkupDocument document;
        EXPECT_TRUE(document.AppendMarkup(c.markup)) << c.markup;
        EXPECT_EQ(Describe(document.GetRoot()), c.tree) << c.markup;
    }
}

TEST(MarkupParser, StylesCarryTheirAttributes) {
    CKvMarkupDocument document;
    ASSERT_TRUE(document.AppendMarkup("<b>bold</i>still<fg 0,255,0>g</fg><bg blue>h</bg><blockquote>q"));
    const auto& box = static_cast<const CKvMarkupTextBox&>(*document.GetRoot().GetChildren().front());
    const auto& runs = box.GetRuns();
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[1].font, &BoldFont()) << "a closing tag that names another style closes nothing";
    EXPECT_EQ(runs[2].name, "fg");
    EXPECT_EQ(runs[2].colour, 0xFF00FF00u);
    EXPECT_EQ(runs[3].highlight, 0xFFFF0000u);
    EXPECT_EQ(runs[4].indent, 20);

    CKvMarkupDocument rect;
    ASSERT_TRUE(
        rect.AppendMarkup("<rect over 0 0 100% 100% white><line 1 2 3 4 dark red><fillrect 1 2 3><line 1 2 3 x red>"));
    const auto& over = rect.GetRoot().GetShapes(true);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].kind, EMarkupShape::Rect);
    EXPECT_EQ(over[0].colour, 0xFFFFFFFFu);
    EXPECT_TRUE(over[0].x2Percent && over[0].y2Percent && !over[0].x1Percent);
    const auto& under = rect.GetRoot().GetShapes(false);
    ASSERT_EQ(under.size(), 1u) << "a shape without four numbers is dropped";
    EXPECT_EQ(under[0].y2, 4);

    const struct {
        const char* border;
        CKvRect margins;
    } borders[] = {{"", {0, 0, 0, 0}},      {"5", {5, 5, 5, 5}},         {"5 7", {5, 7, 5, 7}},
                   {"1 2 3", {1, 2, 3, 0}}, {"1 2 3 4 9", {1, 2, 3, 4}}, {"x 2", {0, 2, 0, 2}}};
    for (const auto& [numbers, margins] : borders) {
        CKvMarkupDocument framed;
        ASSERT_TRUE(framed.AppendMarkup(CKvString("<border ") + numbers + ">"));
        EXPECT_EQ(framed.GetRoot().GetMargins(), margins) << numbers;
    }
}

TEST(MarkupParser, WithoutTheBundleBoldIsAnUnknownTag) {
    CKvUIResources* bundle = g_UIResources;
    g_UIResources = nullptr;
    CKvMarkupDocument document;
    g_UIResources = bundle;
    for (const CKvMarkupStyle& style : document.GetStyleSheet()) EXPECT_NE(style.name, "b");
    ASSERT_TRUE(document.AppendMarkup("a<b>b"));
    // A tag that names no style takes the sheet's last entry, "h4", which begins a paragraph.
    EXPECT_EQ(Describe(document.GetRoot()), "[a| p@0][b| B@0]");
    const auto& box = static_cast<const CKvMarkupTextBox&>(*document.GetRoot().GetChildren().back());
    EXPECT_EQ(box.GetRuns()[0].size, 14);
}

TEST(MarkupParser, ConditionsScriptsAndHooks) {
    const struct {
        const char* markup;
        const char* tree;
    } cases[] = {
        {"a<if x=1>T<else>F</if>b", "[aTb| p@0]"},
        {"a<if x=0>T<else>F</if>b", "[aFb| p@0]"},
        {"a<if x=1>T</if>b", "[aTb| p@0]"},
        {"a<if x=0>T</if>b", "[ab| p@0]"},
        {"a<if x=0>T<if x=1>N</if>M<else>E</if>b", "[aEb| p@0]"},
        {"a<if x=1>T<if x=0>N<else>M</if><else>E</if>b", "[aTMb| p@0]"},
        {"a<IF x=0>T</IF >b", "[ab| p@0]"},
        {"a<if x=0>never closed", "[a| p@0]"},
        {"<KorvexSCRIPT>x = 1 < 2;</korvexscript>after", "[after| p@0]"},
        {"<KorveSCRIPT>y</KorveSCRIPT>", "[ p@0]"},
        {"<KorvexSCRIPT>x<b>y", "[xy| p@0 B@1]"},
        {"w<widget>/<widget border=0>", "[w / | p@0 *widget@1 *widget@3]"},
    };
    for (const auto& c : cases) {
        HookedDocument document;
        EXPECT_TRUE(document.AppendMarkup(c.markup)) << c.markup;
        EXPECT_EQ(Describe(document.GetRoot()), c.tree) << c.markup;
    }

    HookedDocument document;
    ASSERT_TRUE(document.AppendMarkup("<KorvexSCRIPT>x = 1 < 2;</korvexscript><b>t</b><if x=1></if><widget>"));
    EXPECT_EQ(document.scripts, std::vector<std::string>{"x = 1 < 2;"});
    EXPECT_EQ(document.offered, (std::vector<std::string>{"B", "/B", "WIDGET"}));
    EXPECT_EQ(document.relayouts, 1);
    EXPECT_EQ(document.GetRoot().GetChildren().size(), 1u);
    const auto& box = static_cast<const CKvMarkupTextBox&>(*document.GetRoot().GetChildren().front());
    EXPECT_EQ(box.GetPlacements()[0].border, 4);
    EXPECT_EQ(box.GetPlacements()[0].verticalAlignment, 4);
}

TEST(MarkupParser, CallsContinueEachOtherAndStopAtANamelessTag) {
    CKvMarkupDocument document;
    ASSERT_TRUE(document.AppendMarkup("<b>one "));
    ASSERT_TRUE(document.AppendMarkup("two</b><textbox>in"));
    ASSERT_TRUE(document.AppendMarkup("side</textbox>out"));
    EXPECT_EQ(Describe(document.GetRoot()), "[one twoout| B@0 p@7]{[inside| p@0]}");

    CKvMarkupDocument broken;
    EXPECT_FALSE(broken.AppendMarkup("ok< >lost"));
    EXPECT_EQ(Describe(broken.GetRoot()), "[ok p@0]") << "no paragraph end after a failed call";
    EXPECT_FALSE(broken.NeedsRelayout());
    // The next call takes back only a paragraph end, never the text the failed call left.
    ASSERT_TRUE(broken.AppendMarkup("ay"));
    EXPECT_EQ(Describe(broken.GetRoot()), "[okay| p@0]");
    EXPECT_FALSE(broken.AppendMarkup("</>"));
}

TEST(MarkupParser, ClearEmptiesThePageButKeepsSheetAndAlignment) {
    HookedDocument document;
    ASSERT_TRUE(document.AppendMarkup("<border 4><fillrect 0 0 5 5 red><b><widget><textbox>x"));
    document.GetRoot().SetHorizontalAlignment(2);
    const std::size_t styles = document.GetStyleSheet().size();
    document.Clear();
    EXPECT_EQ(Describe(document.GetRoot()), "");
    EXPECT_TRUE(document.GetObjects().empty());
    EXPECT_EQ(document.GetStyleStack().size(), 1u);
    EXPECT_EQ(document.GetCurrentContainer(), &document.GetRoot());
    EXPECT_EQ(document.GetRoot().GetMargins(), CKvRect{});
    EXPECT_TRUE(document.GetRoot().GetShapes(false).empty());
    EXPECT_FALSE(document.GetRoot().IsHeightDependent());
    EXPECT_EQ(document.GetRoot().GetHorizontalAlignment(), 2);
    EXPECT_EQ(document.GetStyleSheet().size(), styles);
    EXPECT_EQ(document.relayouts, 2);
}

// Garbled pages never crash or hang the parser, the layout or the painting, and the painting stays inside the
// rectangle it reports.
TEST(MarkupParser, GarbledMarkupIsSafe) {
    const std::string page =
        "<window width=300><h1>Title</h1><p>Some <b>bold</b> and <a href=\"exec:Play\">linked</a> text &amp; "
        "more<br><settab 40><tab>tabbed<x 50%>x<y 10%>y</p><textbox position=\"L10 T10 W50%\" fill=\"20,20,20\" "
        "border=\"2 3\">boxed <img src=\"res:Dot\" align=top>picture <fg red>red</fg><bg blue>on blue</bg>"
        "</textbox><if x=1>kept<else>gone</if><rect over 0 0 100% 100% white><line 0 0 10 10 red>"
        "<KorvexSCRIPT>x=1</KorvexSCRIPT><blockquote>quoted<center>centred</center><right>right</right>";
    auto image = CKvRasterImage::Create(200, 120, 4, false);
    ASSERT_NE(image, nullptr);
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        const std::string garbled = Mutated(page, random, "<>/=\"&; %#!\t\n");
        HookedDocument document;
        (void)document.AppendMarkup(CKvString(std::string_view(garbled)));
        const CKvRect area{0, 0, 1 + round % 200, 120};
        image->Fill(0xFF302010u);
        CKvRect dirty = CKvRect::Empty();
        document.Draw(*image, area, nullptr, &dirty, false, round % 2 == 0);
        (void)document.GetRoot().HitTest({round % 200, round % 120});
        // Nothing changes outside the reported rectangle.
        for (std::int32_t y = 0; y < 120; ++y) {
            const std::uint8_t* row = image->GetRows()[y];
            for (std::int32_t x = 0; x < 200; ++x) {
                if (x >= dirty.left && x < dirty.right && y >= dirty.top && y < dirty.bottom) continue;
                const std::uint8_t* p = row + x * 4;
                ASSERT_TRUE(p[0] == 0x10 && p[1] == 0x20 && p[2] == 0x30 && p[3] == 0xFF)
                    << "round " << round << " at " << x << "," << y << ": " << garbled;
            }
        }
    }
}

}  // namespace
