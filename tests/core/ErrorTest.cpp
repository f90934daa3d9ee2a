#include <gtest/gtest.h>

#include <memory>

#include "core/Error.h"

namespace {

TEST(Error, TextShowsThePositionBehindTheMessage) {
    const struct {
        std::int32_t line;
        std::int32_t column;
        const char* text;
    } cases[] = {
        {12, 5, "Warning\nBad frame rate\nFile: a.edl\nLine: 12Column: 5\n\n\n"},
        {12, 0, "Warning\nBad frame rate\nFile: a.edl\nLine: 12\n\n\n"},
        {0, 5, "Warning\nBad frame rate\nFile: a.edl\n\n\n"},
    };
    for (const auto& [line, column, text] : cases) {
        const CKvError error("Bad frame rate", "a.edl", line, column, EKvSeverity::Warning);
        EXPECT_EQ(error.ToText().Str(), text) << line << ":" << column;
    }
    EXPECT_EQ(CKvError("Two lines\n").ToText().Str(), "Error\nTwo lines\n\n\n");
}

TEST(Error, ChildrenAreIndentedAndRaiseTheSeverity) {
    auto first = std::make_unique<CKvError>("Frame missing", EKvSeverity::Warning);
    CKvError parent(std::move(first), "");
    EXPECT_EQ(parent.ToText().Str(),
              "Errors were reported.\nSee details below:\n  Warning\n  Frame missing\n  \n  \n  \n\n");

    CKvError information(std::make_unique<CKvError>("Disk full"), "Saved a copy", EKvSeverity::Information);
    EXPECT_EQ(information.GetMaxSeverity(), EKvSeverity::Error);
    EXPECT_TRUE(information.ToText().StartsWith("Error\nSaved a copy\n"));
    EXPECT_EQ(CKvError("", static_cast<EKvSeverity>(7)).ToText().Str(),
              "Internal Unexpected Error were reported.\n\n\n");

    // A nested child never repeats the details heading.
    CKvError grand(std::make_unique<CKvError>(std::make_unique<CKvError>("c"), "b"), "a");
    EXPECT_EQ(grand.ToText().Find("See details below:", 0), grand.ToText().ReverseFind("See details below:"));
    EXPECT_EQ(grand.ToHtml().Str(),
              "<h4>Error a</h4><h4>See details below:</h4><blockquote><h4>Error b</h4><blockquote><h4>Error c</h4>"
              "</blockquote></blockquote>");
}

TEST(Error, HtmlEscapesTheMessageAndLinksTheFile) {
    EXPECT_EQ(CKvError("a < b").ToHtml().Str(), "<h4>Error a &lt; b</h4>");
    EXPECT_EQ(CKvError("one & two\nthree").ToHtml().Str(), "<h4>Error</h4><p>one &amp; two</p><p>three</p>");
    EXPECT_EQ(CKvError("", EKvSeverity::Warning).ToHtml().Str(), "<h4>Warning were reported.</h4>");
    EXPECT_EQ(CKvError("Bad", "/m/a.edl", 3, 4).ToHtml().Str(),
              "<h4>Error Bad</h4><p>File: <a href=\"/m/a.edl\">/m/a.edl</a><br>Line: <b>3</b>Column: <b>4</b></p>");
    // Paths may hold markup characters; they stay text and never end the link's attribute.
    EXPECT_EQ(
        CKvError("Bad", "/m/<b>&\"x\".edl", 0, 0).ToHtml().Str(),
        "<h4>Error Bad</h4><p>File: <a href=\"/m/&lt;b&gt;&amp;&quot;x&quot;.edl\">/m/&lt;b&gt;&amp;\"x\".edl</a></p>");
}

TEST(Error, CodePathAndCopiesCoverTheWholeTree) {
    auto second = std::make_unique<CKvError>(std::make_unique<CKvError>("", EKvSeverity::Error, "C"), "");
    auto first = std::make_unique<CKvError>("", EKvSeverity::Error, "B");
    CKvError root(std::move(first), "root", EKvSeverity::Warning, "A");
    // Children come only through the detail constructors, so build the second child into a new root.
    CKvError tree(std::move(second), "");
    EXPECT_EQ(tree.CodePath(), "_C");
    EXPECT_EQ(root.CodePath(), "_A_B");

    CKvError withTwo(std::make_unique<CKvError>(root), "top", EKvSeverity::Error, "T");
    const CKvError copy = withTwo;
    EXPECT_EQ(copy.CodePath(), "_T_A_B");
    EXPECT_EQ(copy.ToText().Str(), withTwo.ToText().Str());
    ASSERT_NE(copy.GetChild(0), nullptr);
    EXPECT_NE(copy.GetChild(0), withTwo.GetChild(0)) << "children are copied, not shared";
    EXPECT_EQ(copy.GetChild(1), nullptr);

    try {
        throw CKvError("thrown", "f.xml", 2, 0);
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "thrown");
    }
}

}  // namespace
