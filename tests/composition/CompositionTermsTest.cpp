#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/CompositionTerms.h"

namespace {

using K = EKvClipKind;

struct Layered {
    std::string text;
    K kind;
    std::size_t count;
};

Layered Compose(const std::vector<CKvCompositionTerm>& input) {
    CKvCompositionTerms terms(input.begin(), input.end());
    KvComposeLayers(terms);
    if (terms.empty()) return {"", K::Shot, 0};
    return {terms.front().text.GetText(), terms.front().kind, terms.size()};
}

}  // namespace

// The expected strings are worked out by hand from the layering rules, one track per term, bottom first.
TEST(CompositionTerms, LayersTracksIntoOneString) {
    const struct {
        const char* name;
        std::vector<CKvCompositionTerm> terms;
        const char* text;
        K kind;
    } cases[] = {
        {"two shots composite", {{"A", K::Shot}, {"B", K::Shot}}, "A|B|*over 1", K::Shot},
        {"a dissolve joins the shots below and above",
         {{"A", K::Shot}, {"*fade! 0.5", K::Operator}, {"B", K::Shot}},
         "A|B|*fade! 0.5",
         K::Shot},
        {"a grading above a shot", {{"A", K::Shot}, {"*grading7", K::Grading}}, "A|*grading7", K::Shot},
        {"a mask takes in the shot above", {{"*mask3", K::Mask}, {"A", K::Shot}}, "*mask3|A", K::Shot},
        {"masks chain until a non-mask",
         {{"*mask3", K::Mask}, {"*mask4", K::Mask}, {"A", K::Shot}, {"B", K::Shot}},
         "*mask3|*mask4|A|B|*over 1",
         K::Shot},
        {"a mask at the top stays", {{"A", K::Shot}, {"*mask3", K::Mask}}, "A|*mask3", K::Shot},
        {"a grading with nothing below is dropped", {{"*grading7", K::Grading}}, "", K::Shot},
        {"a dissolve between two gradings over a shot pushes the lower one",
         {{"A", K::Shot}, {"*grading1", K::Grading}, {"*fade! 0.25", K::Operator}, {"*grading2", K::Grading}},
         "A||*push|*grading1|*pop|*grading2|*fade! 0.25",
         K::Shot},
        {"a dissolve from a shot to a grading",
         {{"A", K::Shot}, {"*fade! 0.25", K::Operator}, {"*grading2", K::Grading}},
         "A|*push|*pop|*grading2|*fade! 0.25",
         K::Shot},
        {"a dissolve with nothing above is dropped", {{"A", K::Shot}, {"*over! 1.0", K::Operator}}, "A", K::Shot},
        {"a group is composed on its own",
         {{"A", K::Shot},
          {"", K::GroupBegin},
          {"B", K::Shot},
          {"*grading2", K::Grading},
          {"", K::GroupEnd},
          {"C", K::Shot}},
         "A|B|*grading2|*over 1|C|*over 1",
         K::Shot},
        {"unmatched group markers are dropped",
         {{"", K::GroupEnd}, {"A", K::Shot}, {"", K::GroupBegin}, {"B", K::Shot}},
         "A|B|*over 1",
         K::Shot},
        {"a missing picture layers like a shot", {{"?", K::Shot}, {"B", K::Shot}}, "?|B|*over 1", K::Shot},
        {"pan and scan ends a shot's modifiers",
         {{"A", K::Shot}, {"*panscan9", K::PanScan}, {"*grading2", K::Grading}},
         "A|*panscan9|*grading2",
         K::Shot},
    };
    for (const auto& c : cases) {
        const Layered layered = Compose(c.terms);
        EXPECT_EQ(layered.text, c.text) << c.name;
        EXPECT_LE(layered.count, 1u) << c.name;
        if (layered.count == 1) {
            EXPECT_EQ(layered.kind, c.kind) << c.name;
        }
    }
}

TEST(CompositionTerms, ComposesOnlyTheRangeGiven) {
    CKvCompositionTerms terms{{"A", K::Shot}, {"B", K::Shot}, {"C", K::Shot}, {"D", K::Shot}};
    const auto first = std::next(terms.begin());
    const auto end = std::prev(terms.end());
    const auto left = KvComposeLayers(terms, first, end);
    ASSERT_EQ(terms.size(), 3u);
    EXPECT_STREQ(left->text.GetText(), "B|C|*over 1");
    EXPECT_STREQ(terms.front().text.GetText(), "A");
    EXPECT_STREQ(terms.back().text.GetText(), "D");
}
