#include <gtest/gtest.h>

#include "core/CommandMessage.h"
#include "remote/RemoteConnectionFrame.h"

TEST(RemoteFrame, HeaderCarriesMarkerLengthAndUninvertedCrc) {
    // The usual CRC-32 of "abc" is 0x352441C2; the frame carries its complement.
    const std::vector<std::uint8_t> frame = EncodeRemoteFrame("abc");
    const std::vector<std::uint8_t> expected = {0xFF, 0xFE, 0xFD, 0x01, 3,   0,   0,  0,
                                                0x3D, 0xBE, 0xDB, 0xCA, 'a', 'b', 'c'};
    EXPECT_EQ(frame, expected);
    const std::vector<std::uint8_t> empty = EncodeRemoteFrame("");
    EXPECT_EQ(std::vector<std::uint8_t>(empty.begin() + 8, empty.end()),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(RemoteFrame, StreamsThatOpenLikeHttpRequestsAreTold) {
    const struct {
        const char* bytes;
        EStreamOpening opening;
    } cases[] = {
        {"GET / HTTP/1.1\r\n", EStreamOpening::Http},
        {"POST /x HTTP/1.1", EStreamOpening::Http},
        {"OPTIONS * HTTP/1.1", EStreamOpening::Http},
        {"CONNECT a:1 HTTP/1.1", EStreamOpening::Http},
        {"PUT ", EStreamOpening::Http},
        {"GE", EStreamOpening::Undecided},
        {"DELETE", EStreamOpening::Undecided},
        {"\xFF\xFE\xFD\x01", EStreamOpening::Other},
        {"garbage", EStreamOpening::Other},
        {"AB /", EStreamOpening::Other},        // too short for a method
        {"LONGNAME /", EStreamOpening::Other},  // too long for one
        {"Get / HTTP/1.1", EStreamOpening::Other},
    };
    for (const auto& [bytes, opening] : cases) {
        EXPECT_EQ(ClassifyStreamOpening(reinterpret_cast<const std::uint8_t*>(bytes), std::uint32_t(strlen(bytes))),
                  opening)
            << bytes;
    }
}

TEST(RemoteFrame, NoSpellingOfTheSystemCategoryPassesAsRemote) {
    // Names as the action registry sees them after the text form is read: ASCII case is ignored there.
    const char* refused[] = {"System.Launch",  "system.launch",   "SYSTEM.LAUNCH", "sYsTeM.Launch", " System.Launch",
                             "System .Launch", "\tSystem.Launch", "System",        "system.",       "|System.Launch"};
    for (const char* name : refused) EXPECT_TRUE(IsLocalOnlyCommand(name)) << name;
    const char* allowed[] = {
        "Playback.Forward", "Remote.CommandLine", "Systems.Launch", "MySystem.Launch", "Sys.tem", ""};
    for (const char* name : allowed) EXPECT_FALSE(IsLocalOnlyCommand(name)) << name;
    // Repeated separators are skipped when the text is read, so an empty name field moves the next one up.
    const auto shifted = CKvCommandMessage::FromText("|System.Launch|x|0|0|0|24|0|####|0");
    EXPECT_TRUE(IsLocalOnlyCommand(shifted->GetName())) << shifted->GetName().GetText();
}
