#include "timeline/edl/SequenceDiff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using EKind = CKvSequenceRun::EKind;
using Runs = std::vector<CKvSequenceRun>;

/// A sequence of letters read one at a time; it counts the reads to show that each element is read once.
struct SLetters {
    explicit SLetters(std::string text) : letters(std::move(text)) {}
    CKvSequenceDiff::SSequence Sequence() {
        return {[this] { position = 0; },
                [this]() -> const void* {
                    if (position >= letters.size()) return nullptr;
                    ++reads;
                    return &letters[position++];
                }};
    }
    std::string letters;
    std::size_t position = 0;
    std::size_t reads = 0;
};

// Upper-case letters match themselves; lower-case ones match nothing.
bool SameLetter(const void* a, const void* b) {
    const char x = *static_cast<const char*>(a);
    return x == *static_cast<const char*>(b) && x >= 'A' && x <= 'Z';
}

Runs Diff(const std::string& a, const std::string& b, std::uint32_t window = 256) {
    SLetters first(a);
    SLetters second(b);
    CKvSequenceDiff diff;
    diff.Compute(first.Sequence(), second.Sequence(), window, SameLetter);
    EXPECT_EQ(first.reads, a.size());
    EXPECT_EQ(second.reads, b.size());
    return diff.GetRuns();
}

TEST(SequenceDiff, DescribesTheNewSequenceAsAnEditOfTheOld) {
    const std::string long300(300, 'X');
    const struct {
        std::string a;
        std::string b;
        Runs runs;
    } cases[] = {
        {"", "ABCDE", {{EKind::Inserted, 5}}},
        {"ABCDE", "", {{EKind::Deleted, 5}}},
        {"", "", {}},
        {long300, long300, {{EKind::Kept, 300}}},
        {"XYZ", "XqZ", {{EKind::Kept, 1}, {EKind::Replaced, 1}, {EKind::Kept, 1}}},
        {"XYZ", "YZ", {{EKind::Deleted, 1}, {EKind::Kept, 2}}},
        {"XY", "qXY", {{EKind::Inserted, 1}, {EKind::Kept, 2}}},
        {"abc", "pqr", {{EKind::Replaced, 3}}},
        // Equally long runs after skipping one of A or one of B: the skip of A is found first and kept.
        {"QX", "XQ", {{EKind::Deleted, 1}, {EKind::Kept, 1}, {EKind::Inserted, 1}}},
        // A longer run after skipping B wins over a shorter one.
        {"PQXY", "RXYPQ", {{EKind::Inserted, 3}, {EKind::Kept, 2}, {EKind::Deleted, 2}}},
        {"ABXY", "qAB", {{EKind::Inserted, 1}, {EKind::Kept, 2}, {EKind::Deleted, 2}}},
    };
    for (const auto& [a, b, runs] : cases) EXPECT_EQ(Diff(a, b), runs) << a << " / " << b;
}

TEST(SequenceDiff, LooksNoFurtherAheadThanTheWindow) {
    // The match lies 4 elements ahead in B; a window of 3 cannot see it.
    EXPECT_EQ(Diff("ZY", "abcdZY", 8), (Runs{{EKind::Inserted, 4}, {EKind::Kept, 2}}));
    const Runs narrow = Diff("ZY", "abcdZY", 3);
    std::uint32_t insertedOrReplaced = 0;
    for (const CKvSequenceRun& run : narrow)
        if (run.kind != EKind::Kept) insertedOrReplaced += run.length;
    EXPECT_GE(insertedOrReplaced, 4u);
    EXPECT_NE(narrow.front(), (CKvSequenceRun{EKind::Inserted, 4}));
}

}  // namespace
