#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "app/SessionDocument.h"
#include "app/SessionFiles.h"
#include "composition/Composition.h"
#include "core/Logger.h"
#include "playback/PlaybackFixtures.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"

namespace {

constexpr const char* kComplete = "<KorvexComposition>\n  <timeline/>\n</KorvexComposition>";

class CKvLinesLogger : public CKvLogger {
public:
    void WriteText(const char* text) override { lines += text; }
    std::string lines;
};

struct SessionFilesFixture : testing::Test {
    TempFolder folder;
    CKvSessionFiles files{CKvString(folder.Path().c_str())};
};

}  // namespace

using SessionFiles = SessionFilesFixture;

TEST_F(SessionFiles, RestoresTheNewestCompleteAutosaveCutAfterItsLastClosingTag) {
    const std::string older = std::string("<KorvexComposition>\n  <old/>\n</KorvexComposition>");
    const struct {
        const char* attempt;  // null: no file
        const char* autosave;
        const char* restored;  // null: nothing to restore
        const char* from;
    } cases[] = {
        {kComplete, older.c_str(), kComplete, "AutoSaveAttempt.kvcp"},
        {"<KorvexComposition>\n  <timel", older.c_str(), older.c_str(), "AutoSave.kvcp"},
        {nullptr, "<KorvexComposition>\n</KorvexComposition>\n\ngarbage after </KorvexComposition> and more",
         "<KorvexComposition>\n</KorvexComposition>\n\ngarbage after </KorvexComposition>", "AutoSave.kvcp"},
        {"<KorvexComposition>", "</Korvex", nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& [attempt, autosave, restored, from] : cases) {
        std::filesystem::remove(files.AutoSaveAttempt().Str());
        std::filesystem::remove(files.AutoSave().Str());
        if (attempt) folder.WriteFile("AutoSaveAttempt.kvcp", attempt);
        if (autosave) folder.WriteFile("AutoSave.kvcp", autosave);
        CKvString text;
        CKvString path;
        ASSERT_EQ(files.ReadRestorableAutosave(text, path), restored != nullptr) << (attempt ? attempt : "-");
        if (restored == nullptr) continue;
        EXPECT_EQ(text.Str(), restored);
        EXPECT_EQ(path.Str(), folder.File(from));
    }
}

TEST_F(SessionFiles, AFailedAttemptLeavesThePreviousAutosaveAsItWas) {
    EXPECT_FALSE(files.HasAutosave());
    CKvString error;
    ASSERT_TRUE(files.WriteAutosave(CKvString(kComplete), error)) << error.GetText();
    EXPECT_EQ(folder.ReadFile("AutoSave.kvcp"), kComplete);
    EXPECT_FALSE(std::filesystem::exists(folder.File("AutoSaveAttempt.kvcp")));

    // Something that cannot be written where the attempt file goes: the write fails, and says so.
    std::filesystem::create_directory(folder.File("AutoSaveAttempt.kvcp"));
    EXPECT_FALSE(files.WriteAutosave(CKvString("<KorvexComposition>new</KorvexComposition>"), error));
    EXPECT_NE(error.Str().find("AutoSaveAttempt.kvcp"), std::string::npos) << error.GetText();
    EXPECT_EQ(folder.ReadFile("AutoSave.kvcp"), kComplete);
}

TEST_F(SessionFiles, TheLastSessionKeepsItsPredecessorAsTheBackupAndAFailedWriteSaysSo) {
    CKvString error;
    ASSERT_TRUE(files.SaveLastSession(CKvString("first"), error));
    EXPECT_FALSE(std::filesystem::exists(folder.File("LastSession_backup.kvcp")));
    ASSERT_TRUE(files.SaveLastSession(CKvString("second"), error));
    EXPECT_EQ(folder.ReadFile("LastSession.kvcp"), "second");
    EXPECT_EQ(folder.ReadFile("LastSession_backup.kvcp"), "first");

    std::filesystem::remove(folder.File("LastSession.kvcp"));
    std::filesystem::create_directory(folder.File("LastSession.kvcp"));
    EXPECT_FALSE(files.SaveLastSession(CKvString("third"), error));
    EXPECT_FALSE(error.IsEmpty());
}

TEST_F(SessionFiles, AnAutosaveThatIsNotRestoredIsMovedAsideUnderTheTimeOfNow) {
    folder.WriteFile("AutoSave.kvcp", kComplete);
    folder.WriteFile("AutoSaveAttempt.kvcp", "<Korvex");
    ASSERT_TRUE(files.HasAutosave());
    CKvLinesLogger log;
    files.MoveAsideAutosaves(log);
    EXPECT_FALSE(files.HasAutosave());
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        // AutoSave-YYYYMMDD-hhmmss.kvcp and AutoSaveAttempt-YYYYMMDD-hhmmss.kvcp
        if (name.rfind("AutoSave-", 0) == 0) {
            EXPECT_EQ(name.size(), std::string("AutoSave-20261228-194500.kvcp").size()) << name;
            EXPECT_EQ(folder.ReadFile(name), kComplete);
            ++kept;
        } else if (name.rfind("AutoSaveAttempt-", 0) == 0) {
            EXPECT_EQ(folder.ReadFile(name), "<Korvex");
            ++kept;
        }
    }
    EXPECT_EQ(kept, 2);
    EXPECT_NE(log.lines.find("not restored; it is kept as"), std::string::npos) << log.lines;
}

TEST_F(SessionFiles, TheTemporariesOfAnUnfinishedSaveGoAndNothingElse) {
    const auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            found.insert(entry.path().filename().string());
        return found;
    };
    std::set<std::string> expected = names();  // what the folder held before
    for (const char* stray : {"LastSession.kvcp.Ab3xYz", "LastSession_backup.kvcp.000000", "AutoSave.kvcp.q1W2e3",
                              "AutoSaveAttempt.kvcp.ZZZZZZ"})
        folder.WriteFile(stray, "<Korvex");
    // The files themselves, other names, other suffixes and a folder of a temporary's name stay.
    const char* kept[] = {"LastSession.kvcp",         "AutoSave.kvcp",           "LastSession.kvcp.tmp",
                          "LastSession.kvcp.Ab3xYz7", "LastSession.kvcp.Ab-xYz", "Other.kvcp.Ab3xYz",
                          "User_Settings.xml.Ab3xYz"};
    for (const char* name : kept) folder.WriteFile(name, kComplete);
    std::filesystem::create_directory(folder.File("AutoSave.kvcp.Folder"));
    CKvLinesLogger log;
    files.RemoveStrayTemporaries(log);
    expected.insert(std::begin(kept), std::end(kept));
    expected.insert("AutoSave.kvcp.Folder");
    EXPECT_EQ(names(), expected);
    std::size_t removals = 0;
    for (std::size_t at = log.lines.find("Removed "); at != std::string::npos; at = log.lines.find("Removed ", at + 1))
        ++removals;
    EXPECT_EQ(removals, 4u) << log.lines;
}

// A composition file of one titled, empty timeline, as the composition writes it.
std::string OneTimeline(const char* title) {
    const CKvRef<CKvComposition> composition = MakeRef<CKvComposition>();
    auto timeline = std::make_unique<CKvTimeline>(25.0);
    timeline->SetTitle(CKvString(title));
    composition->AddTimeline(std::move(timeline));
    CKvString text;
    composition->Save(text);
    return text.Str();
}

TEST(SessionDocument, KeepsTheCompositionOfTheLastTextThatReadAndWritesItBack) {
    TempFolder folder;
    CKvSessionDocument document;
    EXPECT_TRUE(document.IsEmpty());
    EXPECT_TRUE(document.CopyText().IsEmpty());

    const std::string scene12 = OneTimeline("Reel 7, scene 12");
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(document.Load(CKvString(scene12.c_str()), CKvString("scene12.kvcp"), report))
        << (report ? report->ToText().GetText() : "");
    EXPECT_EQ(document.GetTimelineCount(), 1);
    const std::string saved = document.CopyText().Str();
    EXPECT_NE(saved.find("<title>\"Reel 7, scene 12\"</title>"), std::string::npos) << saved;
    // What it writes reads back to the same composition.
    CKvSessionDocument again;
    ASSERT_TRUE(again.Load(CKvString(saved.c_str()), CKvString("AutoSave.kvcp"), report));
    EXPECT_EQ(again.CopyText().Str(), saved);

    EXPECT_FALSE(document.Load(CKvString("<KorvexComposition>\n  <timel"), CKvString("cut.kvcp"), report));
    EXPECT_NE(report, nullptr);
    EXPECT_EQ(document.CopyText().Str(), saved);
    EXPECT_EQ(document.GetName().Str(), "scene12.kvcp");
}

TEST(SessionDocument, ACopyForSavingWaitsUntilEveryOpenEditHasClosed) {
    TempFolder folder;
    CKvSessionDocument document;
    const std::string before = OneTimeline("before");
    const std::string after = OneTimeline("after");
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(document.Load(CKvString(before.c_str()), CKvString("a.kvcp"), report));
    document.BeginEdit();
    document.BeginEdit();
    std::atomic<bool> copied{false};
    CKvString copy;
    std::thread saver([&] {
        copy = document.CopyText();
        copied = true;
    });
    ASSERT_TRUE(document.Load(CKvString(OneTimeline("half").c_str()), CKvString("a.kvcp"), report));
    document.EndEdit();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(copied) << "copied inside the outer edit";
    ASSERT_TRUE(document.Load(CKvString(after.c_str()), CKvString("a.kvcp"), report));
    document.EndEdit();
    saver.join();
    EXPECT_NE(copy.Str().find("<title>\"after\"</title>"), std::string::npos) << copy.GetText();
}

namespace {

// Whether the thread sleeps in the kernel, as one that waits for a mutex held elsewhere does.
bool IsAsleep(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

template <typename Condition>
bool Within(std::chrono::seconds patience, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(SessionDocument, OpensAFileHandedOverDuringADragWhileACopyForSavingWaitsForTheDrag) {
    // A drag in the timeline holds the player's edit, and with it the position mutex, from press to release. A
    // copy for saving that comes meanwhile waits for that mutex, holding the document's; a file handed over
    // before the release must still open, and the copy then holds it.
    TempFolder folder;
    PlaybackRig rig;
    CKvSessionDocument document;
    document.SetEngine(rig.engine.get());
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(document.Load(CKvString(OneTimeline("before").c_str()), CKvString("a.kvcp"), report));
    const std::string after = OneTimeline("after");

    std::atomic<bool> dragging{false}, handOver{false}, opened{false}, openedWell{false};
    std::thread drag([&] {
        rig.engine->BeginEdit(CKvString("Shot editing"), true);
        dragging = true;
        (void)Within(std::chrono::seconds(60), [&] { return handOver.load(); });
        std::unique_ptr<CKvError> problems;
        openedWell = document.Load(CKvString(after.c_str()), CKvString("b.kvcp"), problems);
        opened = true;
        rig.engine->EndEdit();  // the release
    });
    ASSERT_TRUE(Within(std::chrono::seconds(60), [&] { return dragging.load(); }));
    std::atomic<pid_t> saverId{0};
    CKvString copy;
    std::thread saver([&] {
        saverId = pid_t(::gettid());
        copy = document.CopyText();
    });
    const bool waiting = Within(std::chrono::seconds(60), [&] { return saverId != 0 && IsAsleep(saverId); });
    handOver = true;
    if (!Within(std::chrono::seconds(30), [&] { return opened.load(); })) {
        // Neither thread can go on: end the program rather than wait for ever.
        ADD_FAILURE() << "the file handed over during the drag waits for the copy, which waits for the drag";
        std::fflush(stdout);
        std::_Exit(1);
    }
    drag.join();
    saver.join();
    EXPECT_TRUE(waiting) << "the copy did not wait for the drag's edit";
    EXPECT_TRUE(openedWell);
    EXPECT_EQ(document.GetName().Str(), "b.kvcp");
    EXPECT_NE(copy.Str().find("<title>\"after\"</title>"), std::string::npos) << copy.GetText();
}
