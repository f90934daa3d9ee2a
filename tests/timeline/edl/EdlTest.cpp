#include "timeline/edl/Edl.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/Mutations.h"

namespace {

std::unique_ptr<CKvEdl> Parse(const std::string& text) {
    return CKvEdl::Parse(CKvString(text.c_str()));
}

// A list as an editing system writes it: a cut, a sped-up cut, a dissolve written as a pair, black, and sound.
const std::string kConform =
    "TITLE: REEL 1 CONFORM\n"
    "FCM: NON-DROP FRAME\n"
    "\n"
    "001  A001     V     C        01:00:00:00 01:00:02:00 00:00:00:00 00:00:02:00\n"
    "* FROM CLIP NAME: shot_a.mov\n"
    "\n"
    "002  A002     V     C        02:00:10:00 02:00:11:00 00:00:02:00 00:00:03:00\n"
    "M2   A002       048.0                 02:00:10:00\n"
    "* FROM CLIP NAME: shot_b.mov\n"
    "003  A001     V     C        01:00:05:00 01:00:05:00 00:00:03:00 00:00:03:00\r\n"
    "003  A003     V     D    030 03:00:00:00 03:00:02:00 00:00:03:00 00:00:05:00\r\n"
    "* FROM CLIP NAME: shot_a.mov\r\n"
    "* TO CLIP NAME: shot_c.mov\r\n"
    "* FLOP, FLIP\r\n"
    "004  BL       V     C        00:00:00:00 00:00:01:00 00:00:05:00 00:00:06:00\n"
    "005  A001     A     C        01:00:00:00 01:00:02:00 00:00:00:00 00:00:02:29\n";

TEST(Edl, ReadsAListAsEditingSystemsWriteIt) {
    const std::unique_ptr<CKvEdl> edl = Parse(kConform);
    EXPECT_EQ(edl->title, "REEL 1 CONFORM");
    EXPECT_EQ(edl->fcm, "NON-DROP FRAME");
    EXPECT_EQ(edl->fps, 0.0);
    EXPECT_EQ(edl->recordFrameLimit, 30u);
    EXPECT_EQ(edl->sourceFrameLimit, 1u);
    EXPECT_TRUE(edl->reelsUnique);
    const struct {
        int number;
        const char* reel;
        const char* channel;
        EKvEdlTransition kind;
        const char* parameter;
        const char* clipName;
        const char* sourceIn;
        const char* recordOut;
        int line;
        bool flip;
        bool flop;
    } expected[] = {
        {1, "A001", "V", EKvEdlTransition::Cut, "", "shot_a.mov", "01:00:00:00", "00:00:02:00", 3, false, false},
        {2, "A002", "V", EKvEdlTransition::Cut, "", "shot_b.mov", "02:00:10:00", "00:00:03:00", 5, false, false},
        {2, "A002", "", EKvEdlTransition::TimeWarp, "048.0", "", "02:00:10:00", "02:00:10:00", 6, false, false},
        {3, "A001", "V", EKvEdlTransition::Cut, "", "shot_a.mov", "01:00:05:00", "00:00:03:00", 8, false, false},
        {3, "A003", "V", EKvEdlTransition::Dissolve, "030", "shot_c.mov", "03:00:00:00", "00:00:05:00", 9, true, false},
        {4, "BL", "V", EKvEdlTransition::Cut, "", "", "00:00:00:00", "00:00:06:00", 13, false, false},
        {5, "A001", "A", EKvEdlTransition::Cut, "", "", "01:00:00:00", "00:00:02:29", 14, false, false},
    };
    ASSERT_EQ(edl->GetEvents().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const CKvEdlEvent& event = *edl->GetEvents()[i];
        const auto& want = expected[i];
        EXPECT_EQ(event.GetEventNumber(), want.number) << i;
        EXPECT_EQ(event.GetReel(), want.reel) << i;
        EXPECT_EQ(event.GetChannel(), want.channel) << i;
        EXPECT_EQ(event.GetTransitionKind(), want.kind) << i;
        EXPECT_EQ(event.GetParameter(), want.parameter) << i;
        EXPECT_EQ(event.GetClipName(), want.clipName) << i;
        EXPECT_EQ(event.GetSourceIn().Format(), want.sourceIn) << i;
        EXPECT_EQ(event.GetRecordOut().Format(), want.recordOut) << i;
        EXPECT_EQ(event.GetLine(), want.line) << i;
        EXPECT_EQ(event.GetFlip(), want.flip) << i;
        EXPECT_EQ(event.GetFlop(), want.flop) << i;
    }
}

TEST(Edl, PassesOverAByteOrderMark) {
    // Saved as UTF-8 by a text editor: the mark stands before the title, or before the first event of a list
    // without one.
    const std::unique_ptr<CKvEdl> titled = Parse("\xEF\xBB\xBF" + kConform);
    EXPECT_EQ(titled->title, "REEL 1 CONFORM");
    EXPECT_EQ(titled->GetEvents().size(), Parse(kConform)->GetEvents().size());
    const std::unique_ptr<CKvEdl> bare = Parse(
        "\xEF\xBB\xBF"
        "001  A001     V     C        01:00:00:00 01:00:02:00 00:00:00:00 00:00:02:00\n");
    ASSERT_EQ(bare->GetEvents().size(), 1u);
    EXPECT_EQ(bare->GetEvents()[0]->GetReel(), "A001");
}

TEST(Edl, WeighsClipNamesAndRenamesReels) {
    const std::string cut = "001  A001 V C 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n";
    std::unique_ptr<CKvEdl> edl =
        Parse(cut + "* FROM CLIP NAME: a.mov\n* SOURCE FILE: D:\\a.mov\n* FROM CLIP NAME: b.mov\n");
    const CKvEdlEvent& event = *edl->GetEvents()[0];
    EXPECT_EQ(event.GetClipName(), "D:\\a.mov");
    EXPECT_TRUE(event.HasClipName(true));

    edl = Parse("* FLIP\n" + cut + "REEL A001 IS CLIP c.mov\n");
    EXPECT_FALSE(edl->GetEvents()[0]->GetFlip());
    EXPECT_EQ(edl->GetEvents()[0]->GetClipName(), "c.mov");

    // A replacement applies to the events since the previous one; reel names ignore case.
    edl = Parse(cut + "FINAL CUT PRO REEL: a001 REPLACED BY: CAM_A\nFINAL CUT PRO REEL: CAM_A REPLACED BY: X\n");
    EXPECT_EQ(edl->GetEvents()[0]->GetReel(), "CAM_A");

    // One reel for two clips: sources are then told apart by clip name.
    edl = Parse(cut + "* FROM CLIP NAME: a.mov\n" + cut + "* FROM CLIP NAME: b.mov\n");
    EXPECT_FALSE(edl->reelsUnique);

    // "DIGITAL TV 24P" in a comment sets the rate; as a statement it is only the frame code mode.
    edl = Parse("* FCM: DIGITAL TV 24P\n");
    EXPECT_EQ(edl->fps, 24.0);
    EXPECT_TRUE(edl->fcm.IsEmpty());
    edl = Parse("FCM: DIGITAL TV 24P\nm2 A001 048.0 01:00:00:00\n" + cut);
    EXPECT_EQ(edl->fps, 0.0);
    EXPECT_EQ(edl->fcm, "DIGITAL TV 24P");
    EXPECT_EQ(edl->GetEvents().size(), 1u);
}

TEST(Edl, RoutesClipNamesPastDissolvesAndMotionLines) {
    // Nothing to read: no events, nothing learnt.
    std::unique_ptr<CKvEdl> edl = Parse("");
    EXPECT_TRUE(edl->GetEvents().empty());
    EXPECT_TRUE(edl->title.IsEmpty() && edl->fcm.IsEmpty());
    EXPECT_EQ(edl->fps, 0.0);
    EXPECT_EQ(edl->recordFrameLimit + edl->sourceFrameLimit, 0u);
    EXPECT_TRUE(edl->reelsUnique);

    // Source-file names go to the outgoing clip of a dissolve while it lacks one, then to the dissolve itself.
    // Words after the record out are ignored; a line of blanks counts as a line.
    edl = Parse(
        "001  A001 V C 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00 extra words\n"
        " \t \n"
        "002  A002 V D 012 02:00:00:00 02:00:01:00 00:00:01:00 00:00:02:00\n"
        "* SOURCE FILE: /media/a.mov\n"
        "* SOURCE FILE: /media/b.mov\n"
        "* TO CLIP NAME: c.mov\n");
    ASSERT_EQ(edl->GetEvents().size(), 2u);
    EXPECT_EQ(edl->GetEvents()[0]->GetClipName(), "/media/a.mov");
    EXPECT_EQ(edl->GetEvents()[1]->GetClipName(), "/media/b.mov");
    EXPECT_EQ(edl->GetEvents()[1]->GetLine(), 3);

    // A motion line other than M2 is no time warp: a comment after it names it, not the cut before.
    edl = Parse(
        "001  A001 V C 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n"
        "M3   A001 048.0 01:00:00:00\n"
        "* FROM CLIP NAME: x.mov\n");
    ASSERT_EQ(edl->GetEvents().size(), 2u);
    EXPECT_EQ(edl->GetEvents()[1]->GetTransitionKind(), EKvEdlTransition::Unknown);
    EXPECT_TRUE(edl->GetEvents()[1]->GetChannel().IsEmpty());
    EXPECT_EQ(edl->GetEvents()[1]->GetClipName(), "x.mov");
    EXPECT_TRUE(edl->GetEvents()[0]->GetClipName().IsEmpty());

    // A dissolve's own comment, as the writer puts it, names the outgoing clip only while that has no name.
    CKvEdl written;
    auto cut = std::make_unique<CKvEdlEvent>(1, "A001", "V", "C", "", CKvTimeCode(1, 0, 0, 0), CKvTimeCode(1, 0, 1, 0),
                                             CKvTimeCode(0, 0, 0, 0), CKvTimeCode(0, 0, 1, 0), 4);
    written.AddEvent(std::move(cut));
    auto dissolve =
        std::make_unique<CKvEdlEvent>(2, "A002", "V", "D", "012", CKvTimeCode(2, 0, 0, 0), CKvTimeCode(2, 0, 1, 0),
                                      CKvTimeCode(0, 0, 1, 0), CKvTimeCode(0, 0, 2, 0), 5);
    dissolve->SetClipName("in.mov", true);
    written.AddEvent(std::move(dissolve));
    edl = CKvEdl::Parse(written.ToText());
    ASSERT_EQ(edl->GetEvents().size(), 2u);
    EXPECT_EQ(edl->GetEvents()[0]->GetClipName(), "in.mov");
    EXPECT_TRUE(edl->GetEvents()[1]->GetClipName().IsEmpty());
}

TEST(Edl, ReportsTheLineThatCannotBeRead) {
    const struct {
        std::string text;
        std::string message;
        int line;
    } cases[] = {
        {"001  A001 V W001 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00", "Unsupported edit info: 'W001' in edit 1",
         1},
        {"\n\n007  A001 V W 01:00:00:00", "Wipe not supported in edit 7", 1},
        {"TITLE: x\n   \n002  A001 V K", "Key not supported in edit 2", 3},
        {"002  A001 V D", "Missing parameter in edit 2", 1},
        {"002  A001", "Missing Track Info in edit 2", 1},
        {"002", "Missing Sequence ID in edit 2", 1},
        {"002  A001 V", "Missing edit type (C, D or W) in edit 2", 1},
        {"002  A001 V C 01:00:00:00", "Missing out point timecode in edit 2", 1},
        {"002  A001 V C 01:00:00", "In point timecode is invalid: ", 1},
        {"002  A001 V C 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01;00;00",
         "Record out point timecode is invalid: ", 1},
        {"004  A001 V C 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\nSPLIT: DELAY=00:00:00:10",
         "Split not supported in edit 5", 2},
        {"M2 A001", "Missing Motion effect parameter in edit 0", 1},
        {"M2 A001 048.0 xx", "Motion effect timecode is invalid: ", 1},
        {"FINAL CUT PRO REEL: A001 NEW", "Unsupported Final Cut Pro reel name replacement syntax", 1},
        {"FINAL CUT PRO REEL: REPLACED BY: B", "Unsupported Final Cut Pro reel name replacement syntax", 1},
    };
    for (const auto& [text, message, line] : cases) {
        try {
            (void)Parse(text);
            ADD_FAILURE() << text;
        } catch (const CKvError& error) {
            EXPECT_EQ(error.GetMessage().Left(static_cast<int>(message.size())).Str(), message) << text;
            EXPECT_EQ(error.GetLine(), line) << text;
            EXPECT_FALSE(error.GetFile().IsEmpty());
            EXPECT_EQ(error.GetSeverity(), EKvSeverity::Error);
        }
    }
    // An invalid time code carries its own reason and the event.
    try {
        (void)Parse("002  A001 V C 01:00:0x:00");
    } catch (const CKvError& error) {
        EXPECT_NE(error.GetMessage().Find("in edit 2"), -1) << error.GetMessage().Str();
    }
}

CKvTimeCode Tc(unsigned h, unsigned m, unsigned s, unsigned f) {
    return CKvTimeCode(h, m, s, f);
}

TEST(Edl, WritesTheColumnsOfAnExport) {
    CKvEdl edl;
    edl.title = "reel1";
    edl.fcm = "NON-DROP FRAME";
    auto cut = std::make_unique<CKvEdlEvent>(1, "A001", "V", "C", "", Tc(1, 0, 0, 0), Tc(1, 0, 2, 0), Tc(0, 0, 0, 0),
                                             Tc(0, 0, 2, 0), 5);
    cut->SetClipName("shot_a.mov", true);
    edl.AddEvent(std::move(cut));
    edl.AddEvent(std::make_unique<CKvEdlEvent>(1, "A001", "", "M2", "048.0", Tc(1, 0, 0, 0), Tc(1, 0, 0, 0),
                                               Tc(1, 0, 0, 0), Tc(1, 0, 0, 0), 6));
    edl.AddEvent(std::make_unique<CKvEdlEvent>(2, "BL      ", "V", "D", "030", Tc(0, 0, 0, 0), Tc(0, 0, 1, 0),
                                               Tc(0, 0, 2, 0), Tc(0, 0, 3, 0), 7));
    const std::string expected =
        "TITLE: reel1\n"
        "FCM: NON-DROP FRAME\n"
        "\n"
        "001  "
        "    A001"
        " V"
        "     "
        "    C"
        "    "
        " "
        "01:00:00:00 01:00:02:00 00:00:00:00 00:00:02:00\n"
        "M2"
        "   "
        "    A001"
        "       "
        "048.0"
        "                 "
        "01:00:00:00 \n"
        "* FROM CLIP NAME: shot_a.mov\n\n"
        "002  "
        "BL      "
        " V"
        "     "
        "    D"
        " "
        "030"
        " "
        "00:00:00:00 00:00:01:00 00:00:02:00 00:00:03:00\n"
        "\n";
    EXPECT_EQ(edl.ToText().Str(), expected);

    // Read back: the same events, names and time codes.
    const std::unique_ptr<CKvEdl> read = CKvEdl::Parse(edl.ToText());
    ASSERT_EQ(read->GetEvents().size(), 3u);
    EXPECT_EQ(read->title, "reel1");
    EXPECT_EQ(read->GetEvents()[0]->GetClipName(), "shot_a.mov");
    EXPECT_EQ(read->GetEvents()[1]->GetParameter(), "048.0");
    EXPECT_EQ(read->GetEvents()[2]->GetRecordOut().Format(), "00:00:03:00");
    EXPECT_EQ(read->GetEvents()[2]->GetParameter(), "030");

    // A list read back numbers its lines from 1, below the first slot of the writer.
    EXPECT_THROW((void)read->ToText(), CKvError);
}

TEST(Edl, SurvivesMutatedLists) {
    std::mt19937 random(12281);
    for (int round = 0; round < 500; ++round) {
        const std::string text = Mutated(kConform, random, " \t\r\n:;*,0123456789CDMV");
        try {
            const std::unique_ptr<CKvEdl> edl = Parse(text);
            for (const auto& event : edl->GetEvents()) EXPECT_GE(event->GetLine(), 1);
        } catch (const CKvError& error) {
            EXPECT_GE(error.GetLine(), 1) << text;
        }
    }
}

}  // namespace
