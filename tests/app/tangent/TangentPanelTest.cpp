#include <gtest/gtest.h>

#include <string>

#include "app/tangent/TangentPanel.h"
#include "core/settings/Settings.h"

namespace {

/// Records what a panel sends.
struct Wire : IKvTangentTransport {
    bool SendToPanel(const CKvString&, const std::vector<std::uint8_t>& bytes) override {
        sent.push_back(bytes);
        return true;
    }
    void TangentLog(const CKvString& line) override { log.push_back(line.Str()); }
    bool IsWaveDisplayTest() const override { return test; }
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::string> log;
    bool test = false;
};

TEST(TangentPanel, DisplayLinesInEachPanelsOwnMessages) {
    Wire wire;
    CKvString buffer;
    CKvSettings settings(&buffer, CKvString("values"), false);
    {
        CKvTangentPanel cp200(wire, settings, 1, CKvString("10.0.0.1"), 7, 0);
        EXPECT_EQ(cp200.GetTypeName().Str(), "CP200-B");
        ASSERT_TRUE(cp200.DisplayText(1, 0, CKvString("A*BC*_D")));
        EXPECT_EQ(wire.sent.back(), (std::vector<std::uint8_t>{0x03, 1, 0, 'A', 'B', 'C', '_', 'D', 0}));
        ASSERT_TRUE(cp200.DisplayText(0, 1, CKvString(std::string(45, 'x').c_str())));
        EXPECT_EQ(wire.sent.back().size(), 44u) << "the text clipped to 40 bytes";
        EXPECT_FALSE(cp200.DisplayText(0, 2, CKvString("no such line")));
        // A line queued twice goes once, with the newer text, at the newer place.
        cp200.QueueDisplayText(0, 0, CKvString("old"));
        cp200.QueueDisplayText(1, 1, CKvString("other"));
        cp200.QueueDisplayText(0, 0, CKvString("new"));
        wire.sent.clear();
        cp200.FlushDisplays();
        ASSERT_EQ(wire.sent.size(), 2u);
        EXPECT_EQ(wire.sent[1][3], 'n');
        wire.sent.clear();
    }
    EXPECT_EQ(wire.sent.size(), 8u) << "going, it blanks its four displays' two lines";

    wire.sent.clear();
    CKvTangentPanel wave(wire, settings, CKvTangentPanel::kWaveType, CKvString("USB"), 0xFFFF, 255);
    ASSERT_EQ(wire.sent.size(), 1u);  // the start report
    EXPECT_EQ(wire.sent[0][2], 0x1F);
    ASSERT_TRUE(wave.DisplayText(1, 2, CKvString("A*BC*_D")));
    const std::vector<std::uint8_t> report = wire.sent.back();
    ASSERT_EQ(report.size(), 41u);
    EXPECT_EQ(std::vector<std::uint8_t>(report.begin() + 6, report.begin() + 11),
              (std::vector<std::uint8_t>{0x41, 0xC2, 0xC3, 0x1F, 0x44}));
    EXPECT_EQ(report[37], 0x20);
    wire.test = true;
    ASSERT_TRUE(wave.DisplayText(1, 2, CKvString("x")));
    EXPECT_EQ(wire.sent.back()[6], 0xE0);
    EXPECT_EQ(wire.sent.back()[37], 0xFF);
    EXPECT_FALSE(wave.DisplayText(3, 0, CKvString("x")));
}

TEST(TangentPanel, DatagramsAreReadMessageByMessage) {
    Wire wire;
    const std::uint8_t both[] = {0x82, 0x05, 0x01, 0x83, 0x02, 0xFF, 0xFE};
    const auto inputs = ParseTangentDatagram(both, sizeof both, wire);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_TRUE(inputs[0].key && inputs[0].pressed && inputs[0].number == 5);
    EXPECT_FALSE(inputs[1].key);
    EXPECT_EQ(inputs[1].movement, -2.0);
    const std::uint8_t truncated[] = {0x82, 0x05};
    EXPECT_TRUE(ParseTangentDatagram(truncated, sizeof truncated, wire).empty());
    const std::uint8_t unknown[] = {0x84, 0x00};
    EXPECT_TRUE(ParseTangentDatagram(unknown, sizeof unknown, wire).empty());
    EXPECT_EQ(wire.log.back(), "Received unsupported command 0x84");
    // Whatever arrives, the reading stays inside the datagram.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> noise(1 + round % 40);
        for (std::uint8_t& byte : noise) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(seed >> 24 | 0x80);
        }
        (void)ParseTangentDatagram(noise.data(), noise.size(), wire);
    }
}

TEST(TangentPanel, AKeepAliveIntervalThatIsNoTimeKeepsItsDefault) {
    Wire wire;
    const struct {
        double seconds;
        std::uint64_t ns;
    } cases[] = {{1.5, 1'500'000'000u}, {0, 0}, {-2, 30'000'000'000u}, {1e30, 18'000'000'000'000'000'000u}};
    for (const auto& [seconds, ns] : cases) {
        CKvString buffer;
        CKvSettings settings(&buffer, CKvString("values"), false);
        settings.Set(CKvString("TangentDevices.KeepAliveInterval"), seconds);
        const CKvTangentPanel panel(wire, settings, 1, CKvString("10.0.0.1"), 7, 0);
        EXPECT_EQ(panel.GetKeepAliveInterval(), ns) << seconds;
    }
}

TEST(TangentPanel, OnlyASevenByteReplyOfANamedTypeAnswersTheProbe) {
    const struct {
        std::vector<std::uint8_t> reply;
        bool accepted;
    } cases[] = {
        {{0x81, 0, 0, 0, 0, 0, 1}, true},     {{0x81, 9, 9, 9, 9, 9, 5}, true},   {{0x81, 0, 0, 0, 0, 0, 9}, true},
        {{0x81, 0, 0, 0, 0, 0, 1, 0}, false}, {{0x81, 0, 0, 0, 0, 1}, false},     {{0x80, 0, 0, 0, 0, 0, 1}, false},
        {{0x82, 0, 0, 0, 0, 0, 1}, false},    {{0x81, 0, 0, 0, 0, 0, 0}, false},  {{0x81, 0, 0, 0, 0, 0, 6}, false},
        {{0x81, 0, 0, 0, 0, 0, 8}, false},    {{0x81, 0, 0, 0, 0, 0, 10}, false}, {{0x81, 0, 0, 0, 0, 0, 255}, false},
    };
    for (const auto& [reply, accepted] : cases)
        EXPECT_EQ(IsTangentProbeReply(reply.data(), reply.size()), accepted) << testing::PrintToString(reply);
}

}  // namespace
