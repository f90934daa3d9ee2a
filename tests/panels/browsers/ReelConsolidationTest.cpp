#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "composition/Composition.h"
#include "core/Crc32.h"
#include "formats/DpxFormat.h"
#include "formats/ImageFileIO.h"
#include "media/assets/ReelTable.h"
#include "output/OutputRenderer.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/browsers/reels/ConsolidateDialog.h"
#include "playback/PlaybackFixtures.h"
#include "support/TempFolder.h"
#include "timeline/ReelConsolidation.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "timeline/commandline/CommandLineComposition.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/FileNameTemplateControl.h"
#include "ui/widgets/MetadataTokenSelector.h"

namespace {

constexpr int kWidth = 8, kHeight = 4;

// Frames of `count` numbered from 101 in `folder`, each filled with samples that depend on `seed` and the frame.
void WriteSequence(const TempFolder& temp, const std::string& folder, const std::string& stem, int count, int seed) {
    std::filesystem::create_directories(temp.File(folder));
    for (int frame = 0; frame < count; ++frame) {
        CKvStillImage image;
        ASSERT_TRUE(image.Allocate(kWidth, kHeight, 3, 10));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    image.Row(y)[3 * x + c] =
                        static_cast<std::uint16_t>((seed * 97 + frame * 31 + x * 7 + c * 5) % 1024);
        char name[64];
        std::snprintf(name, sizeof name, "/%s.%04d.dpx", stem.c_str(), 101 + frame);
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString((temp.File(folder) + name).c_str()), image, nullptr, error));
    }
}

std::uint32_t CrcOf(const TempFolder& temp, const std::string& path) {
    const std::string bytes = temp.ReadFile(path);
    EXPECT_FALSE(bytes.empty()) << path;
    return CKvCrc32::Compute(bytes.data(), bytes.size());
}

// Three reels in three folders one after the other on one track; the first two share their file names.
struct SThreeReels {
    TempFolder temp;
    CKvRef<CKvComposition> composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));

    SThreeReels() {
        WriteSequence(temp, "src/shootA/day1", "clip", 3, 1);
        WriteSequence(temp, "src/shootB/day1", "clip", 3, 2);
        WriteSequence(temp, "src/shootC/day2", "other", 2, 3);
        std::vector<CKvString> arguments{CKvString("Tintara")};
        for (const char* file :
             {"src/shootA/day1/clip.0101.dpx", "src/shootB/day1/clip.0101.dpx", "src/shootC/day2/other.0101.dpx"}) {
            arguments.emplace_back("Q[");
            arguments.emplace_back(temp.File(file).c_str());
            arguments.emplace_back("]Q");
        }
        CKvCommandLineComposition builder;
        std::unique_ptr<CKvError> report;
        EXPECT_TRUE(builder.BuildComposition(arguments, text, report, false))
            << (report ? report->ToText().GetText() : "");
        EXPECT_TRUE(composition->Load(text, true, report));
    }
    [[nodiscard]] CKvTimeline& Timeline() const { return *composition->GetTimeline(0); }
    CKvString text;
};

// Every frame the timeline shows, rendered as the render engine renders it.
std::vector<std::string> RenderAll(const CKvComposition& composition, std::int32_t index) {
    CKvString text;
    composition.Save(text, index);
    CKvOutputRenderer renderer(CKvRendererOptions{});
    CKvString error;
    EXPECT_TRUE(renderer.Load(text, error)) << error.GetText();
    const CKvTimeline& timeline = *composition.GetTimeline(index);
    std::vector<std::string> frames;
    for (std::int32_t frame = timeline.GetPictureStart(); frame < timeline.GetPictureEnd(); ++frame) {
        const CKvRenderedFrame rendered = renderer.Render(frame, error);
        EXPECT_TRUE(rendered.picture) << frame << ": " << error.GetText();
        if (!rendered.picture) continue;
        const CKvImageBuffer& picture = *rendered.picture;
        std::string bytes;
        for (std::uint32_t y = 0; y < picture.GetHeight(); ++y)
            bytes.append(reinterpret_cast<const char*>(picture.GetRows()[y]),
                         picture.GetWidth() * picture.GetBytesPerPixel());
        frames.push_back(std::move(bytes));
    }
    return frames;
}

}  // namespace

TEST(ReelConsolidation, PathElementsFillTheTemplate) {
    const struct {
        const char* path;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"/Shoot/Day1/A001_C003.mov", "{Src.Pathelement.2}/{Src.Pathelement.1}", "Shoot/Day1"},
        {"/Shoot/Day1/A001_C003.mov", "{src.pathelement.0}", "A001_C003"},
        {"/Shoot/Day1/A001_C003.mov", "{Src.Pathelement.5}", ""},
        {"/Shoot/Day1/A001_C003.mov", "{Src.Pathelement.9}/x", "/x"},
        {"D:/Shoot/Day1/A001_C003.mov", "{Src.Pathelement.3}_{Src.Pathelement.1}", "D-_Day1"},
        {"/Shoot/Day1/A001_C003.mov", "grade/{Date}/{Src.Pathelement.1}", "grade/{Date}/Day1"},
        {"/Shoot/Day1/A001_C003.mov", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKvReelConsolidation::ExpandPathElements(CKvString(c.path), CKvString(c.pattern)), c.expected)
            << c.path << " " << c.pattern;
}

TEST(ReelConsolidation, CopiesEveryReelIntoItsTemplatedFolderAndTheCopyRendersAsBefore) {
    SThreeReels reels;
    const std::string base = reels.temp.File("out");
    CKvReelConsolidation job(*reels.Timeline().GetReelTable(), CKvString(base.c_str()),
                             CKvString("{Src.Pathelement.2}/{Src.Pathelement.1}"));
    job.SetVerify(true);
    ASSERT_EQ(job.GetReelsToCopy(), 3u);
    ASSERT_EQ(job.GetFilesToCopy(), 8u);
    std::atomic<bool> stop{false};
    ASSERT_EQ(job.RunPass(stop), CKvReelConsolidation::EPass::Completed);
    EXPECT_DOUBLE_EQ(job.GetProgress(), 1.0);

    const struct {
        const char* source;
        const char* target;
    } files[] = {
        {"src/shootA/day1/clip.0101.dpx", "out/shootA/day1/clip.0101.dpx"},
        {"src/shootA/day1/clip.0103.dpx", "out/shootA/day1/clip.0103.dpx"},
        {"src/shootB/day1/clip.0102.dpx", "out/shootB/day1/clip.0102.dpx"},
        {"src/shootC/day2/other.0102.dpx", "out/shootC/day2/other.0102.dpx"},
    };
    for (const auto& f : files) EXPECT_EQ(CrcOf(reels.temp, f.target), CrcOf(reels.temp, f.source)) << f.target;

    const std::vector<std::string> before = RenderAll(*reels.composition, 0);
    reels.composition->InsertTimeline(job.BuildTimeline(reels.Timeline()), 0);
    ASSERT_EQ(reels.composition->GetTimelineCount(), 2);
    const CKvTimeline& copy = *reels.composition->GetTimeline(1);
    const CKvTrack& track = *copy.GetTrack(0);
    ASSERT_EQ(track.GetClipCount(), 3);
    for (std::int32_t c = 0; c < 3; ++c) {
        const auto& shot = dynamic_cast<const CKvShotClip&>(*track.GetClip(c));
        EXPECT_TRUE(shot.GetReel()->GetPath().StartsWith(CKvString(base.c_str())))
            << shot.GetReel()->GetPath().GetText();
    }
    EXPECT_EQ(RenderAll(*reels.composition, 1), before);
    EXPECT_EQ(before.size(), 8u);
}

TEST(ReelConsolidation, ReelsWhoseFilesShareNamesInOneFolderKeepTheirOwnPictures) {
    // Both "day1" reels land in out/day1/; the second goes into a folder of its own inside it.
    SThreeReels reels;
    const std::string base = reels.temp.File("out/");
    CKvReelConsolidation job(*reels.Timeline().GetReelTable(), CKvString(base.c_str()),
                             CKvString("{Src.Pathelement.1}"));
    std::atomic<bool> stop{false};
    ASSERT_EQ(job.RunPass(stop), CKvReelConsolidation::EPass::Completed);
    EXPECT_EQ(CrcOf(reels.temp, "out/day1/clip.0102.dpx"), CrcOf(reels.temp, "src/shootA/day1/clip.0102.dpx"));
    EXPECT_EQ(CrcOf(reels.temp, "out/day1/2/clip.0102.dpx"), CrcOf(reels.temp, "src/shootB/day1/clip.0102.dpx"));
    EXPECT_EQ(CrcOf(reels.temp, "out/day2/other.0101.dpx"), CrcOf(reels.temp, "src/shootC/day2/other.0101.dpx"));

    const std::vector<std::string> before = RenderAll(*reels.composition, 0);
    reels.composition->InsertTimeline(job.BuildTimeline(reels.Timeline()), 0);
    EXPECT_EQ(RenderAll(*reels.composition, 1), before);
}

TEST(ReelConsolidation, AFolderThatCannotBeMadeFailsTheRunUntilARetryMakesIt) {
    SThreeReels reels;
    // "blocked" is a file, so no folder can be made below it.
    reels.temp.WriteFile("blocked", "x");
    CKvReelConsolidation blocked(*reels.Timeline().GetReelTable(), CKvString(reels.temp.File("blocked").c_str()),
                                 CKvString("{Src.Pathelement.1}"));
    std::atomic<bool> stop{false};
    EXPECT_EQ(blocked.RunPass(stop), CKvReelConsolidation::EPass::NotCompleted);
    EXPECT_EQ(blocked.GetFailures().size(), 8u);
    EXPECT_EQ(blocked.GetFailedReels(), 3u);
    EXPECT_NE(blocked.GetFailures()[0].message.Find("Cannot create the folder"), -1);
    EXPECT_EQ(blocked.GetFilesToCopy(), 8u);

    // Once the way is free the retry copies every file.
    ASSERT_EQ(std::remove(reels.temp.File("blocked").c_str()), 0);
    EXPECT_EQ(blocked.RunPass(stop), CKvReelConsolidation::EPass::Completed);
    EXPECT_EQ(CrcOf(reels.temp, "blocked/day1/2/clip.0103.dpx"), CrcOf(reels.temp, "src/shootB/day1/clip.0103.dpx"));
}

TEST(ReelConsolidation, ProgressRunsFromFirstToLastFileAndStaysAtZeroForOne) {
    TempFolder temp;
    WriteSequence(temp, "one", "still", 1, 4);
    auto composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
    std::vector<CKvString> arguments{CKvString("Tintara"), CKvString(temp.File("one/still.0101.dpx").c_str())};
    CKvCommandLineComposition builder;
    CKvString text;
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(builder.BuildComposition(arguments, text, report, false));
    ASSERT_TRUE(composition->Load(text, true, report));
    CKvReelConsolidation job(*composition->GetTimeline(0)->GetReelTable(), CKvString(temp.File("out").c_str()),
                             CKvString());
    ASSERT_EQ(job.GetFilesToCopy(), 1u);
    std::atomic<bool> stop{false};
    ASSERT_EQ(job.RunPass(stop), CKvReelConsolidation::EPass::Completed);
    EXPECT_EQ(job.GetProgress(), 0.0);
    EXPECT_EQ(CrcOf(temp, "out/still.0101.dpx"), CrcOf(temp, "one/still.0101.dpx"));
}

TEST(ReelConsolidation, AStopBeforeTheFirstFileCopiesNothing) {
    SThreeReels reels;
    CKvReelConsolidation job(*reels.Timeline().GetReelTable(), CKvString(reels.temp.File("out").c_str()),
                             CKvString("{Src.Pathelement.1}"));
    std::atomic<bool> stop{true};
    EXPECT_EQ(job.RunPass(stop), CKvReelConsolidation::EPass::Stopped);
    EXPECT_FALSE(std::filesystem::exists(reels.temp.File("out")));
}

namespace {

// The dialog over a player whose composition holds the three reels' timeline.
struct SDialogRig {
    SThreeReels reels;
    PixelHost host;
    PlaybackRig player;
    Listener* listener = new Listener(host.root.get());

    SDialogRig() {
        CKvPlaybackEditLock edit(*player.engine);
        std::unique_ptr<CKvError> report;
        EXPECT_TRUE(player.engine->GetComposition()->Load(reels.text, true, report));
    }
    [[nodiscard]] CKvComposition& Composition() const { return *player.engine->GetComposition(); }

    CKvConsolidateDialog* Open(const std::string& subfolder) {
        // With the user's settings, which keep the folder and the template for the next time.
        auto* dialog = new CKvConsolidateDialog(host.root.get(), player.engine.get(), *Composition().GetTimeline(0),
                                                &player.settings, listener);
        EXPECT_TRUE(dialog->GetBaseFolder().SetPath(CKvString(reels.temp.Path().c_str()), false, false));
        dialog->GetSubfolder().SetTemplate(CKvString(subfolder.c_str()));
        dialog->GetAddTimelineBox().SetChecked(true, false);
        dialog->GetVerifyBox().SetChecked(true, false);
        return dialog;
    }
    void Click(CKvButton& button) {
        host.Deliver(std::make_unique<CKvButtonEvent>(button.GetParentWindow(), &button, EButtonEventKind::Click));
    }
};

}  // namespace

TEST(ConsolidateDialog, ACompletedRunAddsTheRepointedTimelineAfterItsSourceAsOneUndoStep) {
    SDialogRig rig;
    CKvConsolidateDialog* dialog = rig.Open("new/{Src.Pathelement.2}");
    rig.Click(dialog->GetStartButton());
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.listener->codes.empty(); }));
    EXPECT_EQ(rig.listener->codes.back(), EConsolidateResult::Completed);
    ASSERT_EQ(rig.Composition().GetTimelineCount(), 2);
    const auto& shot = dynamic_cast<const CKvShotClip&>(*rig.Composition().GetTimeline(1)->GetTrack(0)->GetClip(1));
    EXPECT_EQ(shot.GetReel()->GetPath().Str(), rig.reels.temp.File("new/shootB/clip.#.dpx"));
    EXPECT_EQ(CrcOf(rig.reels.temp, "new/shootB/clip.0103.dpx"),
              CrcOf(rig.reels.temp, "src/shootB/day1/clip.0103.dpx"));
    rig.player.undo.Undo(false);
    EXPECT_EQ(rig.player.engine->GetComposition()->GetTimelineCount(), 1);
    // The next dialog starts where this one ended.
    rig.host.Dispatch();
    EXPECT_EQ(rig.player.settings.GetString("ConsolidateReels.Subfolder", ""), "new/{Src.Pathelement.2}");
    EXPECT_EQ(rig.player.settings.GetString("ConsolidateReels.BreadCrumb.HistorySelectedItem", "").Str(),
              rig.reels.temp.Path());
}

TEST(ConsolidateDialog, AFolderThatCannotBeMadeFailsTheRunWithoutATimelineAndCancelKeepsIt) {
    SDialogRig rig;
    rig.reels.temp.WriteFile("blocked", "x");
    CKvConsolidateDialog* dialog = rig.Open("blocked/{Src.Pathelement.1}");
    rig.Click(dialog->GetStartButton());
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return dialog->GetStage() == CKvConsolidateDialog::EStage::Failed; }));
    EXPECT_EQ(dialog->GetJob()->GetFailures().size(), 8u);
    EXPECT_EQ(rig.Composition().GetTimelineCount(), 1);
    EXPECT_TRUE(rig.listener->codes.empty());
    dialog->Cancel();
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.listener->codes.empty(); }));
    EXPECT_EQ(rig.listener->codes.back(), EConsolidateResult::Cancelled);
    EXPECT_EQ(rig.Composition().GetTimelineCount(), 1);
}

TEST(ConsolidateDialog, NothingToCopyLeavesTheDialogInItsSetup) {
    PixelHost host;
    PlaybackRig player;
    player.AddSpan(0, 10);  // a shot whose movie does not exist: a reel without files
    auto* dialog = new CKvConsolidateDialog(host.root.get(), player.engine.get(),
                                            *player.engine->GetComposition()->GetTimeline(0), nullptr, nullptr);
    dialog->Start();
    EXPECT_EQ(dialog->GetStage(), CKvConsolidateDialog::EStage::Setup);
}

TEST(ConsolidateDialog, ATimelineThatWentBeforeTheStartClosesTheDialog) {
    SDialogRig rig;
    CKvConsolidateDialog* dialog = rig.Open("x");
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        rig.Composition().RemoveTimeline(rig.Composition().GetTimeline(0));
    }
    dialog->Start();
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.listener->codes.empty(); }));
    EXPECT_EQ(rig.listener->codes.back(), EConsolidateResult::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(rig.reels.temp.File("x")));
}

TEST(ConsolidateDialog, TheSubfolderOffersTheTokensOfTheReelsPath) {
    SDialogRig rig;
    CKvConsolidateDialog* dialog = rig.Open("new_");
    CKvFileNameTemplateControl& subfolder = dialog->GetSubfolder();
    subfolder.EditSegment(0);
    CKvEditBox& editor = subfolder.GetLiteralEditor();
    ASSERT_TRUE(editor.IsVisible());
    rig.host.SetFocus(&editor);
    editor.SetCursorPosition(4);
    subfolder.InsertToken();
    CKvMetadataTokenSelector& selector = subfolder.GetTokenSelector();
    ASSERT_TRUE(selector.IsOpen());
    const auto rows = [&] {
        std::vector<std::string> labels;
        for (std::int32_t i = 0; i < selector.GetItemCount(); ++i) labels.push_back(selector.GetItem(i).label.Str());
        return labels;
    };
    const auto rowOf = [&](const std::string& label) {
        const std::vector<std::string> labels = rows();
        const auto found = std::find(labels.begin(), labels.end(), label);
        return found == labels.end() ? -1 : std::int32_t(found - labels.begin());
    };
    // Only the path's tokens: Src, then its Pathelement with the items 0 to 9.
    ASSERT_EQ(rows(), std::vector<std::string>{"\xE2\x96\xB8 Src"});
    selector.SetCurrentRow(0, true);
    const std::int32_t elements = rowOf("  \xE2\x96\xB8 Pathelement");
    ASSERT_GE(elements, 0) << ::testing::PrintToString(rows());
    selector.SetCurrentRow(elements, true);
    EXPECT_EQ(selector.GetItemCount(), elements + 11) << ::testing::PrintToString(rows());
    const std::int32_t two = selector.GetItemCount() - 8;
    selector.SetCurrentRow(two, true);
    rig.host.Dispatch();
    ASSERT_EQ(subfolder.GetTemplate().Str(), "new_{Src.Pathelement.2}");

    rig.Click(dialog->GetStartButton());
    ASSERT_TRUE(DispatchUntil(rig.host, [&] { return !rig.listener->codes.empty(); }));
    ASSERT_EQ(rig.Composition().GetTimelineCount(), 2);
    const auto& shot = dynamic_cast<const CKvShotClip&>(*rig.Composition().GetTimeline(1)->GetTrack(0)->GetClip(1));
    EXPECT_EQ(shot.GetReel()->GetPath().Str(), rig.reels.temp.File("new_shootB/clip.#.dpx"));
}
