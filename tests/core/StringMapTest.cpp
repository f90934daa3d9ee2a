#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ExactStringMap.h"
#include "core/StringArray.h"
#include "core/StringList.h"
#include "core/StringMap.h"

namespace {

struct CValue {
    int id;
};

std::vector<std::string> Keys(const CKvStringMap<CValue>& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.key.Str());
    return keys;
}

// CRC-32 registers (the usual CRC-32 inverted), from zlib: BETA 46FB1628, LOU6WX.L and E_RFVSD2 both 64966A42,
// DELTA 9EE8C396, GAMMA CCE8ED3E, ALPHA D84B0425.
TEST(StringMap, KeepsHashOrderWithCollisionsInInsertionOrder) {
    CValue values[6] = {{0}, {1}, {2}, {3}, {4}, {5}};
    CKvStringMap<CValue> map;
    const char* keys[] = {"alpha", "E_RFVSD2", "Gamma", "beta", "LOU6WX.L", "DELTA"};
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(map.Set(keys[i], &values[i]));
    EXPECT_EQ(map.Hash("Beta"), 0x46FB1628u);
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"beta", "E_RFVSD2", "LOU6WX.L", "DELTA", "Gamma", "alpha"}));
    EXPECT_EQ(map.Find("lou6wx.l"), &values[4]);
    EXPECT_EQ(map.Find("e_rfvsd2"), &values[1]);

    CValue replacement{9};
    ASSERT_TRUE(map.Set("LOU6WX.L", &replacement));
    EXPECT_EQ(map.GetCount(), 6u) << "setting a key again adds no entry";
    EXPECT_EQ(map.Find("LOU6WX.L"), &replacement);
    ASSERT_TRUE(map.Set("e_rfvsd2", nullptr));
    EXPECT_EQ(map.Find("E_RFVSD2"), nullptr);
    EXPECT_EQ(map.Find("LOU6WX.L"), &replacement) << "its collision partner stays";
    EXPECT_EQ(map.GetCount(), 5u);
    ASSERT_TRUE(map.Set("absent", nullptr));
    EXPECT_EQ(map.GetCount(), 5u);
}

TEST(StringMap, CaseFollowsTheFlavour) {
    CValue v{1};
    CKvStringMap<CValue> insensitive;
    CKvStringMap<CValue> sensitive(128, EKvKeyCase::Sensitive);
    ASSERT_TRUE(insensitive.Set("Alpha", &v));
    ASSERT_TRUE(sensitive.Set("Alpha", &v));
    EXPECT_EQ(insensitive.Find("ALPHA"), &v);
    EXPECT_EQ(sensitive.Find("ALPHA"), nullptr);
    EXPECT_EQ(sensitive.Find("Alpha"), &v);
    ASSERT_TRUE(insensitive.Set("ALPHA", &v));
    EXPECT_EQ(Keys(insensitive), std::vector<std::string>{"Alpha"}) << "the first spelling is kept";
}

TEST(StringMap, ValuesSortedByKeyInNaturalOrder) {
    CValue values[4] = {{0}, {1}, {2}, {3}};
    CKvStringMap<CValue> map;
    map.Set("item10", &values[0]);
    map.Set("Item9", &values[1]);
    map.Set("apple", &values[2]);
    map.Set("item1", &values[3]);
    CKvList<CValue> sorted;
    map.GetValuesSorted(sorted);
    std::vector<int> ids;
    for (CValue* value : sorted) ids.push_back(value->id);
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 1, 0}));
}

TEST(StringMap, SearchAnswersNeighboursOfAProbeHash) {
    CValue v{0};
    CKvStringMap<CValue> map;  // hashes 46FB1628, 9EE8C396, D84B0425
    for (const char* key : {"ALPHA", "BETA", "DELTA"}) map.Set(key, &v);
    using S = CKvStringMap<CValue>::ESearch;
    const struct {
        std::uint32_t probe;
        S mode;
        std::int32_t index;
    } cases[] = {
        {0x9EE8C396, S::Exact, 1},   {0x9EE8C397, S::Exact, -1},   {0x9EE8C396, S::Greater, 2},
        {0x9EE8C396, S::NotLess, 1}, {0x9EE8C396, S::Less, 0},     {0x9EE8C396, S::NotGreater, 1},
        {0x50000000, S::Greater, 1}, {0x50000000, S::Less, 0},     {0x10000000, S::Greater, 0},
        {0x10000000, S::Less, -1},   {0xF0000000, S::NotLess, -1}, {0xF0000000, S::NotGreater, 2},
        {0xD84B0425, S::Greater, 2},
    };
    for (const auto& [probe, mode, index] : cases) {
        EXPECT_EQ(map.Search(probe, mode), index) << std::hex << probe << " mode " << static_cast<int>(mode);
    }
    EXPECT_EQ(CKvStringMap<CValue>().Search(0, S::NotLess), -1);
}

TEST(OwningStringMap, DeletesReplacedAndRemovedValues) {
    int deletions = 0;
    struct CCounted {
        explicit CCounted(int& deletions) : deletions(deletions) {}
        ~CCounted() { ++deletions; }
        int& deletions;
    };
    {
        CKvOwningStringMap<CCounted> map;
        map.Set("a", std::make_unique<CCounted>(deletions));
        map.Set("b", std::make_unique<CCounted>(deletions));
        map.Set("A", std::make_unique<CCounted>(deletions));
        EXPECT_EQ(deletions, 1);
        map.Set("b", nullptr);
        EXPECT_EQ(deletions, 2);
    }
    EXPECT_EQ(deletions, 3);
}

TEST(ExactStringMap, TellsCaseAndTreatsZeroAsAbsent) {
    CKvExactStringMap map;
    ASSERT_TRUE(map.Set("Profiler", 1));
    ASSERT_TRUE(map.Set("profiler", 2));
    EXPECT_EQ(map.GetCount(), 2u);
    EXPECT_EQ(map.Get("Profiler"), 1u);
    EXPECT_EQ(map.Get("profiler"), 2u);
    EXPECT_EQ(map.Get("PROFILER"), 0u);
    EXPECT_EQ(map.Hash("ALPHA"), 0xD84B0425u);
    EXPECT_NE(map.Hash("alpha"), 0xD84B0425u) << "hashed as written";
    ASSERT_TRUE(map.Set("Profiler", 0));
    EXPECT_EQ(map.Get("Profiler"), 0u);
    EXPECT_EQ(map.GetCount(), 1u);
}

TEST(RemoveDuplicateTokens, KeepsEachTokenOnceInHashOrder) {
    // "A" hashes to 2C266174 and "B" to B52F30CE (upper-cased, as the map hashes them).
    CKvString text("b;a;;B;a");
    RemoveDuplicateTokens(text, ";");
    EXPECT_EQ(text, "a;b;");
    CKvString empty;
    RemoveDuplicateTokens(empty, ",");
    EXPECT_EQ(empty, "");
}

TEST(StringArray, OwnsCopiesOfItsStrings) {
    CKvStringArray array;
    CKvString name("first");
    EXPECT_EQ(array.Add(name), 0);
    name = "changed";
    EXPECT_EQ(array.Add(std::make_unique<CKvString>("second")), 1);
    ASSERT_NE(array.GetAt(0), nullptr);
    EXPECT_EQ(*array.GetAt(0), "first");
    EXPECT_EQ(*array.GetAt(1), "second");

    CKvStringList list;
    list.Append(CKvString("b"));
    list.AddHead(CKvString("a"));
    std::vector<std::string> texts;
    for (const auto& text : list) texts.push_back(text->Str());
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
