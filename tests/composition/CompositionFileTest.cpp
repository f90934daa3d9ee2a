#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "composition/CompositionSetup.h"
#include "composition/PlayheadTestSupport.h"
#include "composition/TestPlayer.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "media/reels/Reel.h"
#include "support/Mutations.h"
#include "timeline/TimelineFixtures.h"

namespace {

constexpr std::int32_t kNone = CKvComposition::kNone;

std::string Saved(const CKvComposition& composition, std::int32_t timeline = -1) {
    CKvString text;
    composition.Save(text, timeline);
    return text.GetText();
}

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

/// Where two texts part, with a little context, so that a failure shows the place and not the whole file.
std::string Difference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return "first difference at " + std::to_string(at) + ":\n" + a.substr(at, 300) + "\n---\n" + b.substr(at, 300);
}

/// The largest line any entry of the report names.
std::int32_t MaxLine(const CKvError& report) {
    std::int32_t line = report.GetLine();
    for (std::uint32_t i = 0; i < report.GetChildCount(); ++i) line = std::max(line, MaxLine(*report.GetChild(i)));
    return line;
}

/// The first entry below the report, or the report itself.
std::string FirstMessage(const CKvError* report) {
    if (!report) return {};
    const CKvError* entry = report->GetChildCount() > 0 ? report->GetChild(0) : report;
    return entry->GetMessage().GetText();
}

/// A composition without a player that reads `text` into itself.
struct Loaded {
    explicit Loaded(const std::string& text, bool replace = true) {
        ok = composition->Load(CKvString(text.c_str()), replace, report, options);
    }
    CKvRef<CKvComposition> composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
    SKvCompositionReadOptions options = [] {
        SKvCompositionReadOptions read;
        read.sourceName = CKvString("test.kvcp");
        return read;
    }();
    std::unique_ptr<CKvError> report;
    bool ok = false;
};

class CompositionFile : public TimelineTest {
protected:
    /// The text of one timeline element, as the timeline writes it.
    std::string TimelineElement(std::int32_t start = 0, std::int32_t end = 48) {
        CKvString text;
        TestSpan(start, end)->WriteXml(text, 2);
        return text.GetText();
    }
    static std::string Document(const std::string& general, const std::string& body) {
        return "<?xml version=\"1.0\" ?>\n<KorvexComposition>\n  <general>\n" + general + "  </general>\n" + body +
               "</KorvexComposition>\n";
    }

    TestPlayer player;
    CKvComposition& doc = player.Doc();
};

}  // namespace

TEST_F(CompositionFile, SavingLoadingAndSavingAgainGivesTheSameBytes) {
    doc.AddTimeline(TestSpan(0, 48, 2));
    doc.AddTimeline(TestSpan(10, 100));
    doc.GetPlayhead(1)->SetFollowsPlayer(false);
    doc.GetPlayhead(1)->SetOffset(-7);
    doc.SetCurrentPlayhead(doc.GetPlayhead(2));
    doc.SetInOutPoints(12, 40);
    doc.SetViews({{3.5, 2.0}, {0.0, 4.25}});
    doc.SetCurrentView(5);
    doc.SetPlayheadViewZoom(0.75);
    player.GetAlternateLayout().SetPlayheadCount(3, false);
    player.GetAlternateLayout().SetHCells(3);
    player.GetAlternateLayout().SetCellPlayhead(2, 1);
    player.position = 30;
    player.dropFrame = true;
    // The keys of the shown pictures carry their decoration; the file keeps no key.
    const YuvRealtimeScope on(EKvYuvRealtimeMode::On);
    doc.GetPlayhead(2)->BuildRenderSetup({});
    ASSERT_NE(doc.GetPlayhead(2)->GetCompositionString(false, 0, false).Find("::AnyCS"), -1);
    const std::string first = Saved(doc);
    EXPECT_EQ(first.find("::AnyCS"), std::string::npos);
    EXPECT_EQ(first.find("::RGBOnly"), std::string::npos);

    TestPlayer other;
    other.position = 900;
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(KvLoadComposition(other, CKvString(first.c_str()), CKvString("a.kvcp"), report, false));
    EXPECT_EQ(report, nullptr) << report->ToText().GetText();
    CKvComposition& read = other.Doc();
    EXPECT_EQ(read.GetTimelineCount(), 2);
    EXPECT_EQ(read.GetPlayheadCount(), 3);
    EXPECT_EQ(read.IndexOfPlayhead(read.GetCurrentPlayhead()), 2);
    EXPECT_EQ(other.position, 30);
    EXPECT_TRUE(other.dropFrame);
    EXPECT_EQ(read.GetPlayhead(1)->GetPosition(), 23) << "the parked playhead stays on its frame";
    EXPECT_EQ(read.GetInPoint(), 12);
    EXPECT_EQ(read.GetOutPoint(), 40);
    EXPECT_EQ(read.GetViews(), doc.GetViews());
    EXPECT_EQ(read.GetCurrentView(), 5u);
    EXPECT_EQ(read.GetPlayheadViewZoom(), 0.75);
    EXPECT_EQ(other.GetAlternateLayout().GetHCells(), 3);
    EXPECT_EQ(other.GetAlternateLayout().GetCellPlayhead(2), 1);
    // A shot built in memory keeps its eye settings as its own, as one read from a file does: the first save
    // already reads back unchanged.
    EXPECT_NE(first.find("<eyesettings>\"1\"</eyesettings>"), std::string::npos);
    const std::string second = Saved(read);
    EXPECT_EQ(second, first) << Difference(first, second);
}

TEST_F(CompositionFile, ACopySavesAsTheCompositionItCopiesWithItsTaskVersionModeAndVersions) {
    // The copies a save writes (unshared) and an undo puts back (shared) are the same composition.
    doc.AddTimeline(TestSpan(0, 48));
    CKvTimeline& timeline = *doc.GetTimeline(0);
    timeline.SetTask(CKvString("Conform"));
    timeline.SetVersionMode(CKvString("latest"));
    timeline.GetReelTable()->EnableVersions(true);
    // The timeline's element on: a copy without a player writes no player state in its general section.
    const auto timelines = [](const std::string& text) { return text.substr(text.find("<timeline>")); };
    const std::string original = timelines(Saved(doc));
    ASSERT_NE(original.find("<task>\"Conform\"</task>"), std::string::npos);
    for (const bool share : {false, true}) {
        const CKvRef<CKvComposition> copy = CKvRef<CKvComposition>::Adopt(new CKvComposition(doc, nullptr, share));
        const std::string saved = timelines(Saved(*copy));
        EXPECT_EQ(saved, original) << "sharing " << share << ": " << Difference(original, saved);
    }
}

TEST_F(CompositionFile, AFileWithoutAPlayerWritesItsOwnRateAndNoPlayerState) {
    auto alone = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
    alone->SetFrameRate(23.976);
    alone->AddTimeline(TestSpan(0, 10));
    const std::string text = Saved(*alone);
    const std::string expected =
        "<?xml version=\"1.0\" ?>\n\n<KorvexComposition>\n\n  <general>\n    <version>\"5\"</version>\n"
        "    <basefps>\"23.975999999999999\"</basefps>\n    <dropframe>\"0\"</dropframe>\n"
        "    <masterplayhead>\"0\"</masterplayhead>\n    <currentview>\"0\"</currentview>\n"
        "    <playheadviewzoom>\"1\"</playheadviewzoom>\n  </general>\n\n  <assets>\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_EQ(Count(text, "<timeline>"), 1);
    EXPECT_TRUE(text.ends_with("</KorvexComposition>\n\n"));

    Loaded back(text);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.composition->GetInPoint(), kNone);
    EXPECT_EQ(back.composition->GetOutPoint(), kNone);
}

TEST_F(CompositionFile, OneTimelineOfSeveralCarriesOnlyTheRatesAndPoints) {
    doc.AddTimeline(TestSpan(0, 10));
    doc.AddTimeline(TestSpan(0, 20));
    doc.AddTimeline(TestSpan(0, 30));
    doc.SetInOutPoints(2, 8);
    const std::string text = Saved(doc, 1);
    EXPECT_EQ(Count(text, "<timeline>"), 1);
    EXPECT_EQ(Count(text, "<inpoint>\"2\"</inpoint>"), 1);
    EXPECT_EQ(Count(text, "<outpoint>\"8\"</outpoint>"), 1);
    for (const char* absent : {"masterplayhead", "mastertime", "currentview", "screenlayout", "<view>"})
        EXPECT_EQ(Count(text, absent), 0) << absent;
}

TEST_F(CompositionFile, TheGeneralSectionsRulesDecideWhatReadsAndWhatFails) {
    const std::string timeline = TimelineElement();
    const struct {
        const char* what;
        std::string text;
        bool ok;
        const char* message;  // the first entry of the report; empty for none
    } cases[] = {
        {"no root content", "<KorvexComposition>\n</KorvexComposition>\n", false, "Composition file contains no data"},
        {"nothing at all", "", false, "Composition file is valid but empty (no timeline data)"},
        {"version 1", Document("    <version>\"1\"</version>\n", timeline), false,
         "Expected version number > 1 for <version> tag."},
        {"version not a number", Document("    <version>\"five\"</version>\n", timeline), false,
         "Expected number for <version> tag."},
        {"a negative version", Document("    <version>\"-5\"</version>\n", timeline), false,
         "Expected number for <version> tag."},
        {"a negative master playhead", Document("    <masterplayhead>\"-1\"</masterplayhead>\n", timeline), false,
         "Expected whole number >= 0 for <masterplayhead> tag."},
        {"a negative current view", Document("    <currentview>\"-2\"</currentview>\n", timeline), true,
         "Expected whole number >= 0 for <currentview> tag."},
        {"base rate 0", Document("    <basefps>\"0\"</basefps>\n", timeline), false,
         "Expected number > 0 for <basefps> tag."},
        {"master time twice",
         Document("    <mastertime>\"1\"</mastertime>\n    <mastertime>\"2\"</mastertime>\n", timeline), false,
         "Unexpected duplicate <mastertime> tag."},
        {"a second general", Document("", "  <general>\n  </general>\n" + timeline), false,
         "Unexpected duplicate <general> tag."},
        {"view before master time",
         Document("    <currentview>\"2\"</currentview>\n    <mastertime>\"5\"</mastertime>\n", timeline), true, ""},
        {"bad in point", Document("    <inpoint>\"x\"</inpoint>\n", timeline), true,
         "Expected whole number for <inpoint> tag."},
        {"no timeline", Document("", ""), false, "Composition file is valid but empty (no timeline data)"},
        {"no root element", timeline, true, ""},
        {"a timeline with an unknown child",
         Document("", "  <timeline>\n    <bogus>\"1\"</bogus>\n" + timeline.substr(timeline.find('\n') + 1)), true, ""},
        {"the older element with the same problem",
         Document(
             "", "  <channel>\n    <bogus>\"1\"</bogus>\n" +
                     [&] {
                         std::string body = timeline.substr(timeline.find('\n') + 1);
                         body.replace(body.rfind("</timeline>"), 11, "</channel>");
                         return body;
                     }()),
         false, ""},
    };
    for (const auto& [what, text, ok, message] : cases) {
        Loaded loaded(text);
        EXPECT_EQ(loaded.ok, ok) << what;
        if (*message) {
            EXPECT_EQ(FirstMessage(loaded.report.get()), message) << what;
        }
        if (!ok) {
            EXPECT_NE(loaded.report, nullptr) << what;
            EXPECT_EQ(loaded.composition->GetTimelineCount(), 0) << what;
        }
    }
}

TEST_F(CompositionFile, AnUnknownTopLevelElementIsPassedOverAndTheTimelinesAfterItRead) {
    const std::string text =
        Document("", "  <extra>\n    <timeline>\"no\"</timeline>\n  </extra>\n" + TimelineElement(0, 10) +
                         "  <note>\"x\"</note>\n" + TimelineElement(5, 30));
    Loaded loaded(text);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.composition->GetTimelineCount(), 2);
    ASSERT_NE(loaded.report, nullptr);
    ASSERT_EQ(loaded.report->GetChildCount(), 2u);
    EXPECT_STREQ(loaded.report->GetChild(0)->GetMessage().GetText(), "Unexpected tag <extra> encountered.");
    EXPECT_EQ(loaded.report->GetChild(0)->GetSeverity(), EKvSeverity::Warning);
    EXPECT_EQ(loaded.report->GetChild(0)->GetLine(), 6);
    EXPECT_STREQ(loaded.report->GetChild(0)->GetFile().GetText(), "test.kvcp");
}

TEST_F(CompositionFile, ATimelineThatFailsIsPassedOverAndTheTimelinesAfterItRead) {
    const std::string good = TimelineElement(0, 10);
    const std::string failing =
        "  <timeline>\n    <colorspace>\n      <bayerwb>\n        <red>\"0.9\"</red>\n"
        "      </bayerwb>\n    </colorspace>\n" +
        good.substr(good.find('\n') + 1);
    Loaded loaded(Document("", failing + TimelineElement(5, 30)));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.composition->GetTimelineCount(), 1);
    ASSERT_NE(loaded.report, nullptr);
    ASSERT_EQ(loaded.report->GetChildCount(), 1u) << loaded.report->ToText().GetText();
    EXPECT_EQ(FirstMessage(loaded.report->GetChild(0)), "Incomplete <colorspace> definition");
}

TEST_F(CompositionFile, AMasterPlayheadOutOfRangeWarnsAndTheFirstStaysCurrent) {
    Loaded loaded(Document("    <masterplayhead>\"7\"</masterplayhead>\n", TimelineElement()));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(FirstMessage(loaded.report.get()),
              "Master playhead specified in composition file could not be set (out of range).");
    EXPECT_EQ(loaded.composition->GetCurrentPlayhead(), loaded.composition->GetPlayhead(0));
}

TEST_F(CompositionFile, PlayheadNumbersCountInDocumentOrder) {
    doc.AddTimeline(TestSpan(0, 10));
    doc.AddTimeline(TestSpan(0, 20));
    // Added later, this playhead of the first timeline comes last in the composition's list.
    auto* late = dynamic_cast<CKvPlayhead*>(doc.GetTimeline(0)->AddPlayhead(KvGetPlayheadFactory().Create()));
    doc.AddPlayhead(late);
    ASSERT_EQ(doc.IndexOfPlayhead(late), 2);
    doc.SetCurrentPlayhead(late);
    doc.SetCurrentView(CKvComposition::ViewFirstPlayhead + 2);
    player.GetCurrentLayout().SetHCells(2);  // fixed cells: an automatic layout arranges itself on reading
    doc.SetViews({{0.0, 2.0}});              // without one, reading makes a view of the whole range
    const std::string text = Saved(doc);
    EXPECT_EQ(Count(text, "<masterplayhead>\"1\"</masterplayhead>"), 1);

    TestPlayer other;
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(KvLoadComposition(other, CKvString(text.c_str()), CKvString(), report, false));
    CKvComposition& read = other.Doc();
    CKvTimeline* first = read.GetTimeline(0);
    EXPECT_EQ(read.GetCurrentPlayhead(), first->GetPlayhead(1));
    EXPECT_EQ(read.GetCurrentView(), CKvComposition::ViewFirstPlayhead + 1);
    EXPECT_EQ(Count(text, "<playheads>\"1,3,2,0,0,0,0,0,0\"</playheads>"), 1);
    const std::string again = Saved(read);
    const auto general = [](const std::string& t) { return t.substr(0, t.find("</general>")); };
    EXPECT_EQ(general(again), general(text));
}

TEST_F(CompositionFile, AppendingAtAnotherRateWarnsOnlyWhenThereIsContent) {
    const std::string file = Document("    <basefps>\"25\"</basefps>\n", TimelineElement());
    player.baseRate = 30;
    player.dropFrame = true;
    std::unique_ptr<CKvError> report;
    // Into an empty composition the file's rate becomes the project's.
    Settings().Set(CKvString("Playback.BaseFps"), 30.0);
    ASSERT_TRUE(doc.Load(CKvString(file.c_str()), false, report));
    EXPECT_EQ(report, nullptr);
    EXPECT_EQ(Settings().GetDouble(CKvString("Playback.BaseFps"), 0), 25.0);
    EXPECT_FALSE(player.dropFrame);

    player.baseRate = 30;
    player.dropFrame = true;
    ASSERT_TRUE(doc.Load(CKvString(file.c_str()), false, report));
    ASSERT_NE(report, nullptr);
    EXPECT_STREQ(report->GetMessage().GetText(),
                 "Frame rate of loaded composition file (25) does not match the frame rate of the current project "
                 "(30 drop frame).");
    EXPECT_EQ(doc.GetTimelineCount(), 2);
    Settings().RemoveSection("Playback.");
}

TEST_F(CompositionFile, GarbledAndTruncatedFilesFailWithAReportAndNeverCrash) {
    doc.AddTimeline(TestSpan(0, 48, 2));
    doc.AddTimeline(TestSpan(10, 100));
    doc.SetInOutPoints(3, 30);
    const std::string text = Saved(doc);
    for (std::size_t cut = 40; cut < text.size(); cut += text.size() / 23) {
        Loaded loaded(text.substr(0, cut));
        EXPECT_FALSE(loaded.ok) << cut;
        ASSERT_NE(loaded.report, nullptr) << cut;
        const std::string message = FirstMessage(loaded.report.get());
        if (message != "Composition file contains no data") {
            EXPECT_GT(MaxLine(*loaded.report), 0) << cut << ": " << message;
        }
    }
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        Loaded loaded(Mutated(text, random, "<>/\"\n"));
        if (loaded.ok) {
            (void)Saved(*loaded.composition);
        } else {
            EXPECT_NE(loaded.report, nullptr) << round;
        }
    }
}

TEST_F(CompositionFile, MissingMediaOpensAndSavesAgainWithNothingLost) {
    auto timeline = TestSpan(0, 48);
    auto sound = std::make_unique<CKvTrack>(EKvClipKind::Sound);
    sound->InsertClip(4, std::make_unique<CKvSoundClip>(4, MakeRef<TestSound>("/audio/take1.wav", 96000), 24.0, 40));
    timeline->AddTrack(std::move(sound));
    doc.AddTimeline(std::move(timeline));
    const std::string text = Saved(doc);
    ASSERT_NE(text.find("/media/a.mov"), std::string::npos);
    ASSERT_EQ(Count(text, "take1.wav"), 1);
    Loaded once(text);
    ASSERT_TRUE(once.ok) << FirstMessage(once.report.get());
    const std::string again = Saved(*once.composition);
    EXPECT_NE(again.find("/media/a.mov"), std::string::npos);
    EXPECT_EQ(Count(again, "take1.wav"), 1) << "the sound clip of a file that cannot be opened stays";
    Loaded twice(again);
    ASSERT_TRUE(twice.ok);
    EXPECT_EQ(Saved(*twice.composition), again);
}

TEST_F(CompositionFile, OpeningAMissingOrBadFileKeepsTheTimelines) {
    doc.AddTimeline(TestSpan(0, 10));
    std::unique_ptr<CKvError> report;
    for (const char* name : {"none.kvcp", "none.kvpl", "none.edl"}) {
        const CKvString path((m_folder.Path() + name).c_str());
        const bool opened = CKvString(name).EndsWith(CKvString(".edl")) ? doc.OpenEDL(path, true, report)
                                                                        : doc.OpenFile(path, true, report);
        EXPECT_FALSE(opened) << name;
        EXPECT_EQ(FirstMessage(report.get()), "Unable to open composition file") << name;
        EXPECT_STREQ(report->GetFile().GetText(), path.GetText());
    }
    m_folder.WriteFile("list.KVPL", "not\ta\tplaylist\t\t\t\n");
    EXPECT_FALSE(doc.OpenFile(CKvString(m_folder.File("list.KVPL").c_str()), true, report));
    EXPECT_EQ(FirstMessage(report.get()), "Error while parsing KVPL file");
    EXPECT_EQ(doc.GetTimelineCount(), 1);
}

TEST_F(CompositionFile, ALoadThatDoesNotReadKeepsTheOpenComposition) {
    doc.AddTimeline(TestSpan(0, 10));
    CKvComposition* open = &doc;
    std::unique_ptr<CKvError> report;
    EXPECT_FALSE(KvLoadComposition(player, CKvString("<KorvexComposition>"), CKvString("remote"), report, true));
    EXPECT_EQ(player.GetComposition(), open);
    EXPECT_EQ(open->GetTimelineCount(), 1);
    EXPECT_NE(report, nullptr);
}

TEST_F(CompositionFile, RandomEditsUndosAndRedosReturnToTheSameSavedText) {
    std::mt19937 random(1228);
    std::vector<std::string> history{Saved(player.Doc())};
    std::size_t position = 0;
    auto edit = [&](auto change) {
        player.BeginEdit(CKvString("edit"), false);
        change(player.Doc());
        player.EndEdit();
        history.resize(position + 1);
        history.push_back(Saved(player.Doc()));
        position = history.size() - 1;
    };
    for (int step = 0; step < 120; ++step) {
        CKvComposition& c = player.Doc();
        switch (random() % 6) {
            case 0:
                edit([&](CKvComposition& d) {
                    const auto start = static_cast<std::int32_t>(random() % 50);
                    d.AddTimeline(TestSpan(start, start + 1 + static_cast<std::int32_t>(random() % 90)));
                });
                break;
            case 1:
                if (c.GetTimelineCount() > 0)
                    edit([&](CKvComposition& d) {
                        d.RemoveTimeline(d.GetTimeline(static_cast<std::int32_t>(random() % d.GetTimelineCount())));
                    });
                break;
            case 2:
                edit([&](CKvComposition& d) {
                    d.SetInOutPoints(static_cast<std::int32_t>(random() % 40),
                                     static_cast<std::int32_t>(random() % 80));
                });
                break;
            case 3:
                if (c.GetTimelineCount() > 1)
                    edit([&](CKvComposition& d) {
                        d.MoveTimeline(d.GetTimeline(0), static_cast<std::int32_t>(random() % 4));
                    });
                break;
            case 4:
                player.undo.Undo(false);
                if (position > 0) --position;
                break;
            default:
                player.undo.Redo(false);
                if (position + 1 < history.size()) ++position;
                break;
        }
        ASSERT_EQ(Saved(player.Doc()), history[position]) << "step " << step;
    }
}

TEST_F(CompositionFile, TheSetupAddsAFilesTimelinesWithItsPointsOnTheMainThread) {
    auto source = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
    source->AddTimeline(TestSpan(0, 24));
    source->AddTimeline(TestSpan(0, 48));
    source->SetInOutPoints(4, 20);
    CKvString text;
    source->Save(text);
    m_folder.WriteFile("shots.kvcp", text.GetText());
    m_folder.WriteFile("warned.kvcp",
                       std::string(text.GetText()).insert(text.Find("  </general>"), "    <odd>\"1\"</odd>\n"));
    m_folder.WriteFile("grade.cube", "LUT_3D_SIZE 2\n");
    doc.AddTimeline(TestSpan(0, 5));

    m_folder.WriteFile("cut.edl",
                       "TITLE: cut\n001  REEL1    V     C        01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n");
    const struct {
        const char* file;
        int added;
        std::size_t reports;
        std::int32_t in, out;  // the marks of the last timeline added
    } cases[] = {{"shots.kvcp", 2, 0, 4, 20},
                 {"warned.kvcp", 2, 1, 4, 20},
                 {"cut.edl", 1, 0, kNone, kNone},
                 {"grade.cube", 0, 0, 0, 0},
                 {"missing.kvcp", 0, 1, 0, 0}};
    for (const auto& [file, added, reports, in, out] : cases) {
        const std::int32_t before = doc.GetTimelineCount();
        player.shown.clear();
        auto setup = CKvCompositionSetup::Start(CKvRef<CKvComposition>::Retain(&doc),
                                                CKvString(m_folder.File(file).c_str()), CKvString("Reel 7"));
        ASSERT_TRUE(setup);
        ASSERT_TRUE(setup->WaitUntilBuilt());
        EXPECT_EQ(doc.GetTimelineCount(), before) << "nothing before the main thread runs the hand-over";
        player.RunPosted();
        EXPECT_EQ(doc.GetTimelineCount(), before + added) << file;
        EXPECT_EQ(player.shown.size(), reports) << file;
        if (added == 0) continue;
        CKvTimeline* last = doc.GetTimeline(doc.GetTimelineCount() - 1);
        EXPECT_EQ(last->GetInPoint(), in) << file;
        EXPECT_EQ(last->GetOutPoint(), out) << file;
        EXPECT_EQ(last->GetTitle(), CKvString("Reel 7"));
    }
}

TEST_F(CompositionFile, APlayheadParkedInAFileTheSetupAddsStaysOnItsFrame) {
    TestPlayer writer;
    writer.Doc().AddTimeline(TestSpan(0, 48, 2));
    writer.Doc().GetPlayhead(1)->SetFollowsPlayer(false);
    writer.position = 10;
    writer.Doc().GetPlayhead(1)->SetOffset(30);
    m_folder.WriteFile("parked.kvcp", Saved(writer.Doc()));

    doc.AddTimeline(TestSpan(0, 5));
    player.position = 100;
    auto setup = CKvCompositionSetup::Start(CKvRef<CKvComposition>::Retain(&doc),
                                            CKvString(m_folder.File("parked.kvcp").c_str()), CKvString());
    ASSERT_TRUE(setup && setup->WaitUntilBuilt());
    player.RunPosted();
    ASSERT_EQ(doc.GetTimelineCount(), 2);
    const CKvTimeline& added = *doc.GetTimeline(1);
    ASSERT_EQ(added.GetPlayheadCount(), 2);
    const auto* parked = dynamic_cast<const CKvPlayhead*>(added.GetPlayhead(1));
    ASSERT_TRUE(parked && !parked->FollowsPlayer());
    EXPECT_EQ(parked->GetPosition(), 40);
    EXPECT_NE(Saved(doc).find("<offset>\"40\"</offset>"), std::string::npos);
}

TEST_F(CompositionFile, CopiesWithoutThePlayerKeepAParkedPlayheadOnItsFrame) {
    doc.AddTimeline(TestSpan(0, 48, 2));
    CKvPlayhead* parked = doc.GetPlayhead(1);
    parked->SetFollowsPlayer(false);
    player.position = 10;
    parked->SetOffset(30);

    // The autosave's and the render job's copy, written with the player's rates and position.
    const auto copy = CKvRef<CKvComposition>::Adopt(new CKvComposition(doc, nullptr));
    CKvString text;
    const SKvPlayerRates rates{player.baseRate, player.dropFrame, player.position};
    copy->Save(text, -1, &rates);
    EXPECT_NE(std::string(text.GetText()).find("<playing>\"0\"</playing>\n      <offset>\"40\"</offset>"),
              std::string::npos);

    // An undo step; the player moves on afterwards, and the undo gives the playhead back its frame.
    player.BeginEdit(CKvString("Step"), false);
    player.Doc().GetPlayhead(1)->SetOffset(-10);  // the edit moves it to frame 0
    player.EndEdit();
    player.Seek(50);
    ASSERT_EQ(player.Doc().GetPlayhead(1)->GetPosition(), 0);
    player.undo.Undo(false);
    const CKvPlayhead* restored = player.Doc().GetPlayhead(1);
    EXPECT_EQ(player.position, 50);
    EXPECT_FALSE(restored->FollowsPlayer());
    EXPECT_EQ(restored->GetPosition(), 40);
}

TEST_F(CompositionFile, AnEdlBecomesATimelineTitledAfterItsFile) {
    m_folder.WriteFile("scene1.edl",
                       "TITLE: scene1\nFCM: NON-DROP FRAME\n\n"
                       "001  REEL1    V     C        01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n");
    const CKvString path(m_folder.File("scene1.edl").c_str());
    Settings().Set(CKvString("Playback.DefaultFps"), 24.0);
    doc.AddTimeline(TestSpan(0, 10));
    doc.SetInOutPoints(2, 5);
    player.baseRate = 25;
    std::unique_ptr<CKvError> report;
    // Appended to content at another rate: the timeline and a warning.
    ASSERT_TRUE(doc.OpenEDL(path, false, report));
    ASSERT_EQ(doc.GetTimelineCount(), 2);
    EXPECT_EQ(doc.GetTimeline(1)->GetTitle(), CKvString("scene1"));
    ASSERT_NE(report, nullptr);
    EXPECT_STREQ(report->GetMessage().GetText(),
                 "Frame rate of loaded EDL file (24) does not match the frame rate of the current project (25).");
    // Replacing: the list's timeline alone, at the default rate, without in and out points.
    ASSERT_TRUE(doc.OpenEDL(path, true, report));
    EXPECT_EQ(doc.GetTimelineCount(), 1);
    EXPECT_EQ(player.baseRate, 24.0);
    EXPECT_EQ(doc.GetInPoint(), kNone);
    EXPECT_EQ(doc.GetOutPoint(), kNone);
    m_folder.WriteFile("broken.edl", "001  REEL1    V     C        01:00:00:00\n");
    EXPECT_FALSE(doc.OpenEDL(CKvString(m_folder.File("broken.edl").c_str()), true, report));
    EXPECT_NE(report, nullptr);
    EXPECT_EQ(doc.GetTimelineCount(), 1);
    Settings().RemoveSection("Playback.");
}

TEST_F(CompositionFile, AnEdlAppendedAtTheRateOfADropFrameProjectWarnsOrSetsTheProjectRate) {
    m_folder.WriteFile("cut.edl",
                       "TITLE: cut\n001  REEL1    V     C        01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n");
    const CKvString path(m_folder.File("cut.edl").c_str());
    Settings().Set(CKvString("Playback.DefaultFps"), 24.0);
    std::unique_ptr<CKvError> report;
    // Into an empty composition the list's rate becomes the project's, without drop frame.
    player.baseRate = 25;
    player.dropFrame = true;
    ASSERT_TRUE(doc.OpenEDL(path, false, report));
    EXPECT_EQ(report, nullptr);
    EXPECT_EQ(Settings().GetDouble(CKvString("Playback.BaseFps"), 0), 24.0);
    EXPECT_FALSE(player.dropFrame);
    // Into content at the same rate but in drop frame: the warning names the drop frame.
    player.baseRate = 24;
    player.dropFrame = true;
    ASSERT_TRUE(doc.OpenEDL(path, false, report));
    EXPECT_EQ(doc.GetTimelineCount(), 2);
    ASSERT_NE(report, nullptr);
    EXPECT_STREQ(report->GetMessage().GetText(),
                 "Frame rate of loaded EDL file (24) does not match the frame rate of the current project "
                 "(24 drop frame).");
    EXPECT_TRUE(player.dropFrame);
    Settings().RemoveSection("Playback.");
}

TEST_F(CompositionFile, BrokenPictureFilesOpenAndSaveAgainUnchanged) {
    for (const char* name : {"plate.0001.dpx", "plate.0002.dpx", "plate.0003.dpx"})
        m_folder.WriteFile(std::string("broken/") + name, "SDPX but nothing after the magic");
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    CKvTimelineReel* reel =
        timeline->GetReelTable()->OpenMovie(CKvString(m_folder.File("broken/plate.0001.dpx").c_str()), true);
    ASSERT_NE(reel, nullptr);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    track->InsertClip(
        0, std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(reel), 0, kKvUnlimitedFrames, -1));
    timeline->AddTrack(std::move(track));
    doc.AddTimeline(std::move(timeline));
    Loaded once(Saved(doc));
    ASSERT_TRUE(once.ok) << FirstMessage(once.report.get());
    const std::string first = Saved(*once.composition);
    EXPECT_NE(first.find("plate."), std::string::npos);
    Loaded twice(first);
    ASSERT_TRUE(twice.ok);
    const std::string second = Saved(*twice.composition);
    EXPECT_EQ(second, first) << Difference(first, second);
}

TEST_F(CompositionFile, AReplacingReadSharesTheOpenReelsByTheirIdentifierOnly) {
    auto first = std::make_unique<CKvTimeline>(24.0);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    track->InsertClip(0, TestShot(0, 10, "/media/a.mov"));
    track->InsertClip(10, TestShot(0, 10, "/media/b.mov"));
    first->AddTrack(std::move(track));
    doc.AddTimeline(std::move(first));
    const std::string text = Saved(doc);
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(KvLoadComposition(player, CKvString(text.c_str()), CKvString("a.kvcp"), report, true));
    const std::string read = Saved(player.Doc());
    // Read again over itself: the two reels carry no identifier, so neither stands in for the other.
    ASSERT_TRUE(KvLoadComposition(player, CKvString(read.c_str()), CKvString("a.kvcp"), report, true));
    const std::string again = Saved(player.Doc());
    EXPECT_EQ(again, read) << Difference(read, again);
    EXPECT_EQ(Count(again, "<sequence>\"b.mov\"</sequence>"), 1);
}

TEST_F(CompositionFile, AFileAtTheFarEndOfTheFramesKeepsParkedPlayheadsOnTheirFrames) {
    // The player's frame when the file was written, a parked playhead's frame, and where the reading player
    // stands: two of them may lie further apart than 32 bits count.
    const struct {
        std::int32_t master, parked, from;
    } cases[] = {{2'000'000'000, 1000, -2'000'000'000},
                 {0, -2'000'000'000, 2'000'000'000},
                 {-1'000'000'000, 1'000'000'000, 2'000'000'000},
                 {30, 23, 900}};
    for (const auto& [master, parked, from] : cases) {
        TestPlayer writer;
        writer.Doc().AddTimeline(TestSpan(0, 48, 2));
        writer.Doc().GetPlayhead(1)->SetFollowsPlayer(false);
        writer.position = master;
        writer.Doc().GetPlayhead(1)->SetOffset(parked - master);
        const std::string text = Saved(writer.Doc());

        for (const bool replace : {true, false}) {
            TestPlayer reader;
            reader.position = from;
            std::unique_ptr<CKvError> report;
            if (replace) {
                ASSERT_TRUE(KvLoadComposition(reader, CKvString(text.c_str()), CKvString("a.kvcp"), report, false));
                EXPECT_EQ(reader.position, master);
            } else {
                ASSERT_TRUE(reader.Doc().Load(CKvString(text.c_str()), false, report, {}));
                EXPECT_EQ(reader.position, from);
            }
            const CKvPlayhead* read = reader.Doc().GetPlayhead(1);
            ASSERT_NE(read, nullptr);
            EXPECT_FALSE(read->FollowsPlayer());
            // Where the frame lies further from the player than an offset reaches, it comes as near as it can.
            EXPECT_EQ(read->GetOffset(),
                      std::clamp<std::int64_t>(std::int64_t{parked} - reader.position, INT32_MIN, INT32_MAX))
                << master << " " << parked << " from " << from << (replace ? " replacing" : " appending");
        }
    }
}

TEST_F(CompositionFile, SetupsBuildingWhileTheMainThreadEditsHandEveryTimelineOverOnce) {
    auto source = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
    source->AddTimeline(TestSpan(0, 24));
    source->AddTimeline(TestSpan(0, 48));
    CKvString text;
    source->Save(text);
    m_folder.WriteFile("shots.kvcp", text.GetText());
    for (const char* name : {"plate.0001.dpx", "plate.0002.dpx", "plate.0003.dpx"})
        m_folder.WriteFile(name, "not a picture");
    doc.AddTimeline(TestSpan(0, 5));

    // The set-ups read and build on their threads while the main thread changes, copies and saves the
    // composition they will hand their timelines to, and runs each hand-over as it comes.
    constexpr int kSetups = 6;
    std::vector<CKvRef<CKvCompositionSetup>> setups;
    for (int i = 0; i < kSetups; ++i) {
        const char* file = i % 2 == 0 ? "shots.kvcp" : "plate.0002.dpx";
        setups.push_back(CKvCompositionSetup::Start(CKvRef<CKvComposition>::Retain(&doc),
                                                    CKvString(m_folder.File(file).c_str()), CKvString()));
        ASSERT_TRUE(setups.back());
    }
    const auto allBuilt = [&] {
        return std::all_of(setups.begin(), setups.end(), [](auto& setup) { return setup->WaitUntilBuilt(0); });
    };
    for (int round = 0; !allBuilt() || round < 20; ++round) {
        doc.SetInOutPoints(round % 4, 5 + round % 3);
        doc.ShiftPlayheads(1);
        const auto copy = CKvRef<CKvComposition>::Adopt(new CKvComposition(doc, nullptr));
        EXPECT_FALSE(Saved(*copy).empty());
        player.RunPosted();
    }
    player.RunPosted();
    EXPECT_EQ(doc.GetTimelineCount(), 1 + kSetups / 2 * 2 + kSetups / 2);
    EXPECT_TRUE(player.shown.empty()) << player.shown.front();
    EXPECT_EQ(doc.GetPlayheadCount(), doc.GetTimelineCount());
    const std::string saved = Saved(doc);
    Loaded read(saved);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.composition->GetTimelineCount(), doc.GetTimelineCount());
}

TEST_F(CompositionFile, TheClipTabsAspectRatioKeepsTheReelsGradesThroughUndoAndRedo) {
    CKvRef<CKvTimelineReel> reel = playheadtest::TwoGradedGroupsReel(m_folder.File("graded"), 20);
    CKvReel& scanned = *reel->GetAsset()->GetReel();
    const CKvGradingKeyframes& keys = scanned.GetGrading().GetKeyframes();
    ASSERT_EQ(keys.GetCount(), 2u);
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    track->InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, reel, 0, 20, 20));
    timeline->AddTrack(std::move(track));
    doc.AddTimeline(std::move(timeline));
    // Undo and redo install another composition: reach the shot through the player each time.
    const auto shot = [&] { return static_cast<CKvShotClip*>(player.Doc().GetTimeline(0)->GetTrack(0)->GetClip(0)); };
    // What the shot shows at a frame of each keyframe group: the saturation of the reel's grade there.
    const auto shown = [&] {
        std::vector<double> saturations;
        for (const std::int32_t frame : {3, 12}) {
            const CKvGrading* grading = shot()->GetReelGrading(frame);
            const CKvGradingLayer* layer = grading ? grading->FindLayer(0) : nullptr;
            saturations.push_back(layer ? layer->Find("saturation")->ParseDouble().value_or(-1) : -1);
        }
        return saturations;
    };
    const std::vector<double> graded{0.2, 0.5};
    ASSERT_EQ(shown(), graded);
    const std::string before = Saved(player.Doc());

    player.BeginEdit(CKvString("Reel aspect ratio correction change"), true);
    shot()->GetReel()->MakeAssetUnique()->SetAspectRatioCorrection("2.0");
    shot()->Refresh();
    player.EndEdit();
    EXPECT_EQ(shown(), graded);
    const std::string after = Saved(player.Doc());
    EXPECT_NE(after, before);

    player.undo.Undo(false);
    EXPECT_EQ(shown(), graded);
    EXPECT_EQ(Saved(player.Doc()), before);
    player.undo.Redo(false);
    EXPECT_EQ(shown(), graded);
    EXPECT_EQ(Saved(player.Doc()), after);
}

TEST_F(CompositionFile, FootageMovedAwayOpensNotLoadedAndSavesAsItWasUntilItIsBack) {
    for (const char* name : {"a.0001.dpx", "a.0002.dpx", "a.0003.dpx", "a.0004.dpx", "take.mov"})
        m_folder.WriteFile(std::string("plates/") + name, "not read here");
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    CKvReelTable& table = *timeline->GetReelTable();
    CKvTimelineReel* plate = table.OpenMovie(CKvString(m_folder.File("plates/a.0001.dpx").c_str()), true);
    CKvTimelineReel* take = table.OpenMovie(CKvString(m_folder.File("plates/take.mov").c_str()), true);
    ASSERT_TRUE(plate != nullptr && take != nullptr);
    // Numbered by the files' own numbers rather than by the table: a source that is gone cannot tell that itself.
    CKvAsset& numbered = *plate->MakeAssetUnique();
    numbered.SetFollowsTable(false);
    numbered.SetTimeCodeScanMode(ETimeBase::SequenceNumber, ETimeBase::SequenceNumber);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    track->InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(plate), 2, 5, -1));
    track->InsertClip(3, std::make_unique<CKvShotClip>(3, 24.0, CKvRef<CKvTimelineReel>::Retain(take), 0, 10, -1));
    timeline->AddTrack(std::move(track));
    doc.AddTimeline(std::move(timeline));
    // From the asset list on: a composition read without a player writes its general section otherwise.
    const auto body = [](const std::string& text) {
        const std::size_t from = text.find("  <assets>");
        return text.substr(from, text.find("</KorvexComposition>") - from);
    };
    const std::string day = body(Saved(doc));
    ASSERT_NE(day.find("<timebase>\"1\"</timebase>"), std::string::npos);
    std::string unlisted = day;  // as an older file without the asset list reads
    unlisted.erase(unlisted.find("<assets>") + 8, unlisted.find("</assets>") - unlisted.find("<assets>") - 8);
    const auto document = [](const std::string& text) { return Document("", text); };
    const auto shotOf = [](const CKvComposition& read, std::int32_t index) {
        return static_cast<CKvShotClip*>(read.GetTimeline(0)->GetTrack(0)->GetClip(index));
    };
    const auto shown = [&](const CKvComposition& read, std::int32_t index, std::int32_t frame) {
        CKvString term;
        shotOf(read, index)
            ->BuildCompositionString(term, frame, CKvString(), CKvShotClip::EMode::SourceOnly, false, nullptr);
        return std::string(term.GetText());
    };
    const std::string shownFrame = shown(doc, 0, 1);

    const std::string plates = m_folder.File("plates"), moved = m_folder.File("plates.moved");
    std::filesystem::rename(plates, moved);
    for (const std::string& text : {day, unlisted}) {
        Loaded away(document(text));
        ASSERT_TRUE(away.ok) << FirstMessage(away.report.get());
        for (const std::int32_t index : {0, 1}) {
            EXPECT_TRUE(shotOf(*away.composition, index)->GetReel()->IsNotLoaded()) << index;
            // One frame for the whole reel, which shows its path and no loader's complaint.
            const std::string key = shown(*away.composition, index, 3 * index + 1);
            EXPECT_TRUE(key.ends_with(" - Reel not loaded")) << key;
            EXPECT_EQ(key.find(plates), 0u) << key;
        }
        const std::string saved = body(Saved(*away.composition));
        if (text == day) {
            EXPECT_EQ(saved, day) << Difference(day, saved);
        }
        EXPECT_NE(saved.find("<timebase>\"1\"</timebase>"), std::string::npos) << "the shot keeps its numbering";

        std::filesystem::rename(moved, plates);
        Loaded back(document(saved));
        ASSERT_TRUE(back.ok) << FirstMessage(back.report.get());
        EXPECT_FALSE(shotOf(*back.composition, 0)->GetReel()->IsNotLoaded());
        EXPECT_FALSE(shotOf(*back.composition, 1)->GetReel()->IsNotLoaded());
        EXPECT_EQ(shown(*back.composition, 0, 1), shownFrame);
        if (text == day) {
            EXPECT_EQ(body(Saved(*back.composition)), day);
        }
        std::filesystem::rename(plates, moved);
    }
}

TEST_F(CompositionFile, AReplacingReadTakesNoOpenReelWhoseFootageWentMeanwhile) {
    for (const char* name : {"a.0001.dpx", "a.0002.dpx"}) m_folder.WriteFile(std::string("plates/") + name, "-");
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    CKvTimelineReel* plate =
        timeline->GetReelTable()->OpenMovie(CKvString(m_folder.File("plates/a.0001.dpx").c_str()), true);
    ASSERT_NE(plate, nullptr);
    CKvGuid guid;
    ASSERT_TRUE(guid.FromText(CKvString("4f1c2a3b-5d6e-4f70-8192-a3b4c5d6e7f8")));
    plate->SetGuid(guid);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    track->InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(plate), 0, 2, -1));
    timeline->AddTrack(std::move(track));
    doc.AddTimeline(std::move(timeline));
    const std::string text = Saved(doc);
    const auto reelOf = [&] {
        return static_cast<CKvShotClip*>(player.Doc().GetTimeline(0)->GetTrack(0)->GetClip(0))->GetReel();
    };
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(KvLoadComposition(player, CKvString(text.c_str()), CKvString("a.kvcp"), report, true));
    const CKvTimelineReel* open = reelOf();
    ASSERT_FALSE(open->IsNotLoaded());

    std::filesystem::rename(m_folder.File("plates"), m_folder.File("plates.moved"));
    ASSERT_TRUE(KvLoadComposition(player, CKvString(text.c_str()), CKvString("a.kvcp"), report, true));
    EXPECT_TRUE(reelOf()->IsNotLoaded());
}

TEST_F(CompositionFile, ASequenceMissingOnlyAtItsEndsKeepsItsListedFramesWhenRead) {
    // Frames cut away at both ends (a copy still arriving, a trim on the server) leave the middle where it was:
    // the reel stays the one the file lists, so every shot keeps its frames and a save writes it as it was.
    for (const char* name : {"a.0001.dpx", "a.0002.dpx", "a.0003.dpx", "a.0004.dpx", "a.0005.dpx"})
        m_folder.WriteFile(std::string("ends/") + name, "not read here");
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    CKvTimelineReel* plate =
        timeline->GetReelTable()->OpenMovie(CKvString(m_folder.File("ends/a.0001.dpx").c_str()), true);
    ASSERT_NE(plate, nullptr);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    track->InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(plate), 2, 5, -1));
    timeline->AddTrack(std::move(track));
    doc.AddTimeline(std::move(timeline));
    const std::string day = Saved(doc);
    const auto shown = [](const CKvComposition& read, std::int32_t frame) {
        CKvString term;
        static_cast<CKvShotClip*>(read.GetTimeline(0)->GetTrack(0)->GetClip(0))
            ->BuildCompositionString(term, frame, CKvString(), CKvShotClip::EMode::SourceOnly, false, nullptr);
        return std::string(term.GetText());
    };
    const std::string first = shown(doc, 0), last = shown(doc, 2);
    ASSERT_NE(first.find("a.0002.dpx"), std::string::npos) << first;
    ASSERT_NE(last.find("a.0004.dpx"), std::string::npos) << last;

    std::filesystem::remove(m_folder.File("ends/a.0001.dpx"));
    std::filesystem::remove(m_folder.File("ends/a.0005.dpx"));
    Loaded read(day);
    ASSERT_TRUE(read.ok) << FirstMessage(read.report.get());
    const auto* shot = static_cast<CKvShotClip*>(read.composition->GetTimeline(0)->GetTrack(0)->GetClip(0));
    EXPECT_FALSE(shot->GetReel()->IsNotLoaded());
    EXPECT_EQ(shown(*read.composition, 0), first);
    EXPECT_EQ(shown(*read.composition, 2), last);
    // From the asset list on: a composition read without a player writes its general section otherwise.
    const auto body = [](const std::string& text) { return text.substr(text.find("  <assets>")); };
    const std::string saved = body(Saved(*read.composition));
    EXPECT_EQ(saved, body(day)) << Difference(body(day), saved);
}
