#include <gtest/gtest.h>

#include <string>

#include "core/Error.h"
#include "media/reels/ReelTestSupport.h"
#include "media/reels/ReelTimeCode.h"

using reeltest::Bcd;
using reeltest::ReelFixture;

namespace {

std::string Name(const char* stem, int frame) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%04d.dpx", stem, frame);
    return name;
}

std::unique_ptr<CKvReel> ReelOf(ReelFixture& fixture, const char* stem, int first, int last) {
    std::vector<CKvString> paths;
    for (int i = first; i <= last; ++i) paths.push_back(fixture.Path(Name(stem, i)));
    return reeltest::MakeReel(paths);
}

std::string Ari(std::uint32_t version, std::uint32_t at68, std::uint32_t at424) {
    std::string bytes(4096, '\0');
    auto put = [&](std::size_t offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, 0x49525241u);
    put(4, 0x78563412u);
    put(12, version);
    put(68, at68);
    put(424, at424);
    return bytes;
}

}  // namespace

TEST(ReelTimeCode, CountsOnOnceTheRateIsConfirmed) {
    // 61 files at 25 frames per second from 00:00:00:00. Only the first 26 are real DPX files: the 24 in the frames
    // field raises the rate, the wrap to 0 in the 26th confirms it, and the rest are counted on without reading.
    ReelFixture fixture;
    fixture.Settings().Set("Application.CacheTimeCode", false);
    for (int i = 0; i < 61; ++i) {
        if (i < 26) {
            fixture.WriteDpx(Name("T", i + 1), Bcd(0, 0, i / 25, i % 25));
        } else {
            fixture.WriteText(Name("T", i + 1), "not a DPX file");
        }
    }
    auto reel = ReelOf(fixture, "T", 1, 61);
    ASSERT_TRUE(reel->HasTimeCode(false));
    EXPECT_EQ(reel->GetTimeCodeFps(), 25);
    EXPECT_TRUE(reel->IsTimeCodeContiguous(false));
    EXPECT_EQ(reel->GetFirstTimeCode(false).Format(1), "00:00:00:00 (25 fps)");
    EXPECT_EQ(reel->GetLastTimeCode(false).Format(1), "00:00:02:10 (25 fps)");
    EXPECT_EQ(reel->GetTimeCode(30, false).Format(0), "00:00:01:05");
    const CKvTimeCode wanted(0, 0, 1, 0, 25.0);
    std::uint32_t index = 0;
    ASSERT_TRUE(reel->GetFrameFileAtTimeCode(wanted, false, false, &index));
    EXPECT_EQ(index, 25u);
    EXPECT_EQ(reel->GetFrameFileAtTimeCode(wanted)->GetFrameNumber(), 26);
}

TEST(ReelTimeCode, DropFrameFilesAreCountedOnInDropFrame) {
    // 29.97 drop-frame files from 00:09:59;00: the first 31 are real DPX files (the frames field raises the rate to
    // 30, and 00:10:00;00 in the 31st confirms it); the other 1800 are counted on without reading, across minute
    // 11, which leaves out the labels 00 and 01.
    ReelFixture fixture;
    fixture.Settings().Set("Application.CacheTimeCode", false);
    constexpr std::uint32_t kDropFrameBit = 0x40;  // of the frames byte, as SMPTE 12M stores it
    for (int i = 0; i < 1831; ++i) {
        if (i < 30) {
            fixture.WriteDpx(Name("F", i + 1), Bcd(0, 9, 59, static_cast<unsigned>(i)) | kDropFrameBit);
        } else if (i == 30) {
            fixture.WriteDpx(Name("F", i + 1), Bcd(0, 10, 0, 0) | kDropFrameBit);
        } else {
            fixture.WriteText(Name("F", i + 1), "not a DPX file");
        }
    }
    auto reel = ReelOf(fixture, "F", 1, 1831);
    ASSERT_TRUE(reel->HasTimeCode(false));
    EXPECT_EQ(reel->GetTimeCodeFps(), 30);
    EXPECT_TRUE(reel->IsTimeCodeContiguous(false));
    EXPECT_EQ(reel->GetTimeCode(30, false).Format(0), "00:10:00:00");
    EXPECT_EQ(reel->GetLastTimeCode(false).Format(0), "00:11:00:02");
    EXPECT_TRUE(reel->GetLastTimeCode(false).IsDropFrame());
    const CKvReelSequence* found = reel->GetFrameFileAtTimeCode(CKvTimeCode(0, 11, 0, 2, 30.0, true));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetFrameNumber(), 1831);
}

TEST(ReelTimeCode, ACorruptFrameOrAForeignFileLeavesNoTimeCodeOrder) {
    const struct {
        const char* what;
        std::string bytes;
        const char* name;
    } cases[] = {
        {"a truncated DPX header", "SDPX and nothing more", "T_0003.dpx"},
        {"a PNG among the DPX files", "\x89PNG", "T_0003.png"},
    };
    for (const auto& [what, bytes, name] : cases) {
        ReelFixture fixture;
        for (int i = 1; i <= 4; ++i) fixture.WriteDpx(Name("T", i), Bcd(1, 0, 0, i));
        fixture.WriteText(name, bytes);
        std::vector<CKvString> paths{fixture.Path(Name("T", 1)), fixture.Path(Name("T", 2)), fixture.Path(name),
                                     fixture.Path(Name("T", 4))};
        CKvReel reel(fixture.Path("T_#.dpx"), EMediaKind::NumberedStill);
        for (const CKvString& path : paths) reel.AddSequence(std::make_unique<CKvReelSequence>(path));
        // Without a time-code order every time code finds the first entry, from the first request on.
        const CKvReelSequence* found = reel.GetFrameFileAtTimeCode(CKvTimeCode(1, 0, 0, 2, 24.0));
        ASSERT_NE(found, nullptr) << what;
        EXPECT_EQ(found, reel.GetSequence(0)) << what;
        EXPECT_FALSE(reel.HasTimeCode(false)) << what;
        EXPECT_TRUE(reel.AreTimeCodesScanned()) << what;
        // What was read before the fault stays on its entries.
        EXPECT_TRUE(reel.GetSequence(0)->HasTimeCode()) << what;
    }
}

TEST(ReelTimeCode, TwoFilesOfOneTimeCodeLeaveNoOrder) {
    const struct {
        const char* what;
        std::vector<unsigned> frames;  // the frames field of each file's time code, 10:00:00:ff
    } cases[] = {
        {"side by side", {5, 5}},
        {"after a gap", {5, 7, 7}},
    };
    for (const auto& [what, frames] : cases) {
        ReelFixture fixture;
        fixture.Settings().Set("Application.TimeCodeScanMode", 2u);
        for (std::size_t i = 0; i < frames.size(); ++i)
            fixture.WriteDpx(Name("D", static_cast<int>(i) + 1), Bcd(10, 0, 0, frames[i]));
        auto reel = ReelOf(fixture, "D", 1, static_cast<int>(frames.size()));
        EXPECT_FALSE(reel->HasTimeCode(false)) << what;
    }
}

TEST(ReelTimeCode, ATimeCodePastTheEntriesFindsItsFileOnDisk) {
    // Frames 1 to 3 are the reel; frame 5 lies beside them, two frames of time code after the last.
    ReelFixture fixture;
    for (int i : {1, 2, 3, 5}) fixture.WriteDpx(Name("T", i), Bcd(1, 0, 0, static_cast<unsigned>(i)));
    auto reel = ReelOf(fixture, "T", 1, 3);
    CKvReelSequence* added = reel->CreateSequenceAtTimeCode(CKvTimeCode(1, 0, 0, 5, 24.0), false);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetPath(), fixture.Path(Name("T", 5)));
    EXPECT_EQ(reel->GetSequenceCount(), 4u);
    EXPECT_TRUE(reel->HasTimeCode(false));
    EXPECT_EQ(reel->GetLastTimeCode(false).Format(0), "01:00:00:05");
    EXPECT_EQ(reel->CreateSequenceAtTimeCode(CKvTimeCode(1, 0, 0, 4, 24.0), false), nullptr);  // no such file
}

TEST(ReelTimeCode, ExchangesFieldsThatAHeaderStoresReversed) {
    // The hours field counts the frames: 00:00:00:ff is stored as ff:00:00:00.
    ReelFixture fixture;
    fixture.Settings().Set("Application.TimeCodeScanMode", 2u);
    for (int i = 0; i < 5; ++i) fixture.WriteDpx(Name("R", i + 1), Bcd(static_cast<unsigned>(i + 10), 0, 0, 1));
    auto reel = ReelOf(fixture, "R", 1, 5);
    ASSERT_TRUE(reel->HasTimeCode(false));
    EXPECT_TRUE(reel->AreTimeCodeFieldsReversed());
    EXPECT_EQ(reel->GetFirstTimeCode(false).Format(0), "01:00:00:10");
    EXPECT_EQ(reel->GetLastTimeCode(false).Format(0), "01:00:00:14");
    EXPECT_EQ(reel->GetTimeCodeFps(), 24);
}

TEST(ReelTimeCode, UsesTheCachedTimeCodesInsteadOfTheFiles) {
    ReelFixture fixture;
    for (int i = 1; i <= 3; ++i) fixture.WriteDpx(Name("C", i), Bcd(2, 0, 0, static_cast<unsigned>(i)));
    {
        auto reel = ReelOf(fixture, "C", 1, 3);
        ASSERT_TRUE(reel->HasTimeCode(false));
        CKvTimeCode cached;
        ASSERT_TRUE(reel->LoadFrameTimeCode(reel->GetSequence(2), cached));
        EXPECT_EQ(cached.Format(0), "02:00:00:03");
        fixture.Settings().Set("Desktop.WriteReels", true);
        reel->SetWriteMetadata(true);
    }
    // The files go; the ".reel" file beside them still knows their time codes.
    for (int i = 1; i <= 3; ++i) fixture.WriteText(Name("C", i), "gone");
    auto again = ReelOf(fixture, "C", 1, 3);
    ASSERT_TRUE(again->HasTimeCode(false));
    EXPECT_EQ(again->GetFirstTimeCode(false).Format(0), "02:00:00:01");
}

TEST(ReelTimeCode, AppliesASlateToItsKeyframeGroup) {
    ReelFixture fixture;
    for (int i = 1; i <= 6; ++i) fixture.WriteDpx(Name("S", i), Bcd(1, 0, 0, static_cast<unsigned>(i)));
    auto reel = ReelOf(fixture, "S", 1, 6);
    ASSERT_TRUE(reel->AddKeyframe(reel->GetSequence(3)));
    const CKvTimeCode slate(12, 0, 0, 0, 24.0);
    reel->SetSlate(reel->GetSequence(0), slate, 2);
    EXPECT_EQ(reel->GetSequence(0)->GetTimeCode().Format(0), "11:59:59:23");
    EXPECT_EQ(reel->GetSequence(1)->GetTimeCode().Format(0), "12:00:00:00");
    EXPECT_EQ(reel->GetSequence(2)->GetTimeCode().Format(0), "12:00:00:01");
    EXPECT_EQ(reel->GetSequence(2)->GetSlateIndex(), 1);
    EXPECT_FALSE(reel->GetSequence(3)->HasRelativeTimeCode());
    CKvMetadata properties;
    reel->UpdateCircleTakes(reel->GetSequence(2), properties);
    EXPECT_EQ(properties.GetString("Src.TimeCodeSlate"), "12:00:00:01");
    EXPECT_EQ(reel->GetMetadataValue(reel->GetSequence(0), "Frame1.Slate.AtFrame")->GetString(), "2");

    // A drop-frame slate at 29.97: two frames after 00:00:59;28 comes 00:01:00;02.
    auto drop = ReelOf(fixture, "S", 1, 4);
    drop->SetSlate(drop->GetSequence(0), CKvTimeCode(0, 0, 59, 28, 30000.0 / 1001, true), 1);
    EXPECT_EQ(drop->GetSequence(1)->GetTimeCode().Format(0), "00:00:59:29");
    EXPECT_EQ(drop->GetSequence(2)->GetTimeCode().Format(0), "00:01:00:02");
    EXPECT_TRUE(drop->GetSequence(2)->GetTimeCode().IsDropFrame());
}

TEST(ReelTimeCode, ReadsAriHeadersAndNamesTheirFaults) {
    ReelFixture fixture;
    fixture.WriteText("v2.ari", Ari(2, 0x01021510u, 0));  // frames 0x10, seconds 0x15, minutes 0x02, hours 0x01
    fixture.WriteText("v3.ari", Ari(3, 0, 0x10203004u));
    fixture.WriteText("short.ari", std::string(1000, 'A'));
    fixture.WriteText("other.ari", std::string(4096, 'B'));
    EXPECT_EQ(ReadAriTimeCode(fixture.Path("v2.ari")).Format(0), "01:02:15:10");
    EXPECT_EQ(ReadAriTimeCode(fixture.Path("v3.ari")).Format(0), "10:20:30:04");
    const struct {
        const char* file;
        const char* message;
    } faults[] = {
        {"short.ari", "File is not a valid ARI file: "},
        {"other.ari", "File is not a ARI file: "},
        {"missing.ari", "Failed to open file: "},
    };
    for (const auto& [file, message] : faults) {
        try {
            (void)ReadAriTimeCode(fixture.Path(file));
            ADD_FAILURE() << file;
        } catch (const CKvError& error) {
            EXPECT_EQ(error.GetMessage(), CKvString(message) + fixture.Path(file)) << file;
        }
    }
    CKvReel reel(fixture.Path("short.ari"), EMediaKind::Still);
    reel.AddSequence(std::make_unique<CKvReelSequence>(fixture.Path("short.ari")));
    EXPECT_FALSE(reel.HasTimeCode(false));
}

TEST(ReelTimeCode, FindsMovieTimeCodes) {
    CKvReel movie("/m/clip.mov", EMediaKind::Movie);
    movie.AddSequence(std::make_unique<CKvReelSequence>("/m/clip.mov"));
    movie.ScanTimeCodes();
    std::vector<CKvTimeCode> codes;
    for (int i = 0; i < 50; ++i) codes.push_back(CKvTimeCode::FromFrames(90000 + i, 25.0, false));
    movie.SetMovieTimeCodes(codes, {});
    EXPECT_TRUE(movie.HasTimeCode(false));
    EXPECT_FALSE(movie.HasTimeCode(true));
    EXPECT_EQ(movie.FindTimeCode(CKvTimeCode(1, 0, 1, 0, 25.0), false), 25);
    EXPECT_EQ(movie.GetLastTimeCode(false).Format(0), "01:00:01:24");
}
