#include "core/Guid.h"
#include "core/GuidClock.h"
#include "core/settings/Settings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

struct MemorySettings {
    CKvString text;
    CKvSettings settings{&text, "values", false};
};

}  // namespace

TEST(Guid, GeneratesVersionOneIdentifiers) {
    MemorySettings user;
    std::vector<CKvGuid> made(20000);
    for (CKvGuid& guid : made) guid.Generate(user.settings);
    std::set<std::string> texts;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const std::string text = made[i].ToText().Str();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '1') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        texts.insert(text);
        if (i > 0 && made[i].GetData1() == made[i - 1].GetData1() && made[i].GetData2() == made[i - 1].GetData2() &&
            made[i].GetData3() == made[i - 1].GetData3()) {
            EXPECT_NE(made[i].GetData4()[1], made[i - 1].GetData4()[1]) << "same tick, next clock sequence";
        }
    }
    EXPECT_EQ(texts.size(), made.size());

    // The node in use was stored, and every identifier carries it.
    const std::uint64_t node = user.settings.GetUInt64(CKvGuid::kNodeIdKey, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(made[0].GetData4()[2 + i], static_cast<std::uint8_t>(node >> (40 - 8 * i)));

    // The time fields count 100 ns from 1582-10-15.
    const std::uint64_t stamp = std::uint64_t{made.back().GetData3() & 0x0FFFu} << 48 |
                                std::uint64_t{made.back().GetData2()} << 32 | made.back().GetData1();
    const auto seconds = static_cast<std::int64_t>((stamp - 122192928000000000ull) / 10000000u);
    EXPECT_LE(std::abs(seconds - static_cast<std::int64_t>(std::time(nullptr))), 2);
}

TEST(Guid, TextFormsParseAndCache) {
    CKvGuid guid;
    EXPECT_EQ(guid.ToText(), "00000000-0000-0000-0000-000000000000");
    ASSERT_TRUE(guid.FromText("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    EXPECT_EQ(guid.ToText(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8") << "the given text is kept";
    EXPECT_EQ(guid.GetData1(), 0x6ba7b810u);
    EXPECT_EQ(guid.GetData2(), 0x9dadu);
    EXPECT_EQ(guid.GetData3(), 0x11d1u);
    EXPECT_EQ(guid.GetData4()[7], 0xc8);
    const CKvGuid copy = guid;
    EXPECT_EQ(copy, guid);
    EXPECT_EQ(copy.ToText(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8") << "a copy formats its own text";

    EXPECT_FALSE(guid.FromText("6ba7b810-9dad-11d1-00c04fd430c8"));
    EXPECT_FALSE(guid.FromText("not a guid"));
    EXPECT_EQ(guid.ToText(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8") << "a failed parse changes nothing";

    MemorySettings user;
    guid.Generate(user.settings);
    EXPECT_NE(guid.ToText(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
}

TEST(Guid, NodeComesFromTheAdapterElseTheSettingsElseChance) {
    MemorySettings user;
    const auto adapter = CKvGuid::ChooseNode("00:1A:2B:3C:4D:5E", user.settings);
    EXPECT_EQ(adapter, (std::array<std::uint8_t, 6>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
    EXPECT_EQ(user.settings.GetUInt64(CKvGuid::kNodeIdKey, 0), 0x001A2B3C4D5Eull);

    MemorySettings fresh;
    const auto random = CKvGuid::ChooseNode("", fresh.settings);
    EXPECT_NE(random, (std::array<std::uint8_t, 6>{}));
    const std::uint64_t stored = fresh.settings.GetUInt64(CKvGuid::kNodeIdKey, 0);
    EXPECT_NE(stored, 0u);
    // The next start of the program, again without an adapter, keeps the node.
    EXPECT_EQ(CKvGuid::ChooseNode("00:00:00:00:00:00", fresh.settings), random);
    EXPECT_EQ(fresh.settings.GetUInt64(CKvGuid::kNodeIdKey, 0), stored);
}

TEST(GuidClock, EachStampOfATickTakesTheNextSequenceAndAUsedUpTickWaits) {
    std::vector<std::uint64_t> times(16383, 500);
    times.insert(times.end(), {500, 500, 501});
    std::size_t asked = 0;
    CKvGuidClock clock(0);
    const auto now = [&] { return times[asked++]; };
    for (std::uint16_t i = 0; i < 16382; ++i) {
        const CKvGuidClock::SStamp stamp = clock.Next(now);
        EXPECT_EQ(stamp.timestamp, 500u);
        ASSERT_EQ(stamp.clockSequence, i);
    }
    const CKvGuidClock::SStamp next = clock.Next(now);
    EXPECT_EQ(next.timestamp, 501u) << "waited for the next tick";
    EXPECT_EQ(next.clockSequence, 16381) << "a new tick keeps the sequence";
    EXPECT_EQ(asked, times.size());
}

// The network time sets the clock back a second after a burst of identifiers: the ticks that come again are
// stamped with another sequence, so no identifier of the burst is made twice.
TEST(GuidClock, AClockSetBackMovesTheSequenceOn) {
    CKvGuidClock clock(16383);
    std::set<std::pair<std::uint64_t, std::uint16_t>> stamps;
    std::uint64_t time = 20000000;
    const auto now = [&] { return time; };
    for (std::uint64_t t = 20000000; t < 20000100; ++t) {
        time = t;
        const CKvGuidClock::SStamp stamp = clock.Next(now);
        stamps.insert({stamp.timestamp, stamp.clockSequence});
    }
    for (std::uint64_t t = 20000000 - 50; t < 20000100; ++t) {
        time = t;
        const CKvGuidClock::SStamp stamp = clock.Next(now);
        EXPECT_TRUE(stamps.insert({stamp.timestamp, stamp.clockSequence}).second) << t;
    }
    EXPECT_EQ(clock.Next(now).clockSequence, 1u) << "the 14-bit sequence wraps";
}
