#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/QuietDisplay.h"
#include "core/PathOps.h"
#include "formats/DpxFormat.h"
#include "formats/StillImage.h"
#include "grading/BurnIn.h"
#include "grading/Framing.h"
#include "output/EncodingProfile.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/render/OutputPresetDialog.h"
#include "panels/render/RenderDialog.h"
#include "panels/render/RenderStatus.h"
#include "panels/render/TimelineSelector.h"
#include "playback/PlaybackFixtures.h"
#include "raster/RasterImage.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"
#include "timeline/Timeline.h"
#include "timeline/commandline/CommandLineComposition.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/FileNameTemplateControl.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/TabbedDialog.h"

namespace {

TEST(RenderStatusRows, ProgressSharesARowAndEveryOtherMessageKeepsItsOwn) {
    CKvRenderStatusRows rows;
    using A = CKvRenderStatusRows::EAction;
    struct Case {
        const char* message;
        A action;
        const char* row;
        const char* timings;
    } cases[] = {
        {"Rendering: 0% (96 frames total)", A::Append, "Rendering: 0% (96 frames total)", ""},
        {" Rendering: 40% (96 frames total, 12.0 FPS, est. time left: 00:00:05)|1|2|3|4|5|6\n", A::ReplaceLast,
         "Rendering: 40% (96 frames total, 12.0 FPS, est. time left: 00:00:05)", "|1|2|3|4|5|6"},
        {"Rendering: 41% (96 frames total, 12.5 FPS, est. time left: 00:00:04)|1|2|3|4|5|6", A::ReplaceLast,
         "Rendering: 41% (96 frames total, 12.5 FPS, est. time left: 00:00:04)", "|1|2|3|4|5|6"},
        {"Frame 12 could not be written to /out/a_0012.dpx", A::Append,
         "Frame 12 could not be written to /out/a_0012.dpx", ""},
        // Without "(" a message had the same (empty) key as the error before it and so replaced it.
        {"Done", A::Append, "Done", ""},
        {"Interrupted", A::Append, "Interrupted", ""},
        {"", A::Ignore, "", ""},
        {"Rendering: 0% (96 frames total)", A::Append, "Rendering: 0% (96 frames total)", ""},
        {"Rendering: 1%\n (96 frames total)", A::ReplaceLast, "Rendering: 1% (96 frames total)", ""},
    };
    for (const auto& c : cases) {
        CKvString row, timings;
        EXPECT_EQ(rows.Take(CKvString(c.message), false, row, timings), c.action) << c.message;
        if (c.action == A::Ignore) continue;
        EXPECT_STREQ(row.GetText(), c.row) << c.message;
        EXPECT_STREQ(timings.GetText(), c.timings) << c.message;
    }
    CKvString row, timings;
    EXPECT_EQ(rows.Take(CKvString("Rendering: 2% (96 frames total)"), true, row, timings), A::Append)
        << "an empty list gets a row";
}

TEST(RenderOutputPath, StaysBelowTheFolderAndTakesTheProfilesExtension) {
    const struct Case {
        const char* name;
        const char* extension;
        const char* path;  // empty: refused
    } cases[] = {
        {"shot_####", ".dpx", "/out/shot_####.dpx"},
        {"renders/shot_####", ".dpx", "/out/renders/shot_####.dpx"},
        {"shot_####.dpx", ".dpx", "/out/shot_####.dpx"},
        {"shot.final", ".mov", "/out/shot.final.mov"},
        {"a/../shot", ".mov", "/out/shot.mov"},
        {"<Reel>/<Clip>_####", ".dpx", "/out/<Reel>/<Clip>_####.dpx"},
        {"../shot_####", ".dpx", ""},
        {"renders/../../etc/shot", ".dpx", ""},
        {"/tmp/shot_####", ".dpx", ""},
        {"", ".dpx", ""},
        {"renders/", ".dpx", ""},
        {"a|b_####", ".dpx", ""},
        {"take \"2\"", ".mov", ""},
    };
    for (const auto& c : cases) {
        CKvString error;
        const CKvString path =
            MakeRenderOutputPath(CKvString("/out/"), CKvString(c.name), CKvString(c.extension), error);
        EXPECT_STREQ(path.GetText(), c.path) << c.name;
        EXPECT_EQ(error.IsEmpty(), *c.path != 0) << c.name << ": " << error.GetText();
    }
}

constexpr int kFrames = 6;

// A display that draws nothing, installed as the program's while it lives.
struct InstalledDisplay {
    InstalledDisplay() { SetDisplayBlitter(&display); }
    ~InstalledDisplay() { SetDisplayBlitter(nullptr); }
    QuietDisplay display;
};

// A timeline of six 16 x 8 DPX frames in "in/", shown by the rig's player.
void LoadSource(const TempFolder& folder, PlaybackRig& rig) {
    std::filesystem::create_directories(folder.File("in"));
    for (int frame = 0; frame < kFrames; ++frame) {
        CKvStillImage image;
        ASSERT_TRUE(image.Allocate(16, 8, 3, 10));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16 * 3; ++x)
                image.Row(y)[x] = static_cast<std::uint16_t>((frame * 97 + x * 13 + y) % 1024);
        char name[32];
        std::snprintf(name, sizeof name, "in/a.%04d.dpx", 1 + frame);
        CKvString error;
        ASSERT_TRUE(CKvDpxFormat().WriteFile(CKvString(folder.File(name).c_str()), image, nullptr, error));
    }
    std::vector<CKvString> arguments{CKvString("Tintara"), CKvString(folder.File("in/a.0001.dpx").c_str())};
    CKvCommandLineComposition builder;
    CKvString text;
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(builder.BuildComposition(arguments, text, report, false));
    ASSERT_TRUE(rig.engine->LoadComposition(text, CKvString("source"), report));
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t FilesIn(const std::string& folder) {
    std::error_code failed;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) count += entry.is_regular_file();
    return count;
}

struct DialogRig {
    DialogRig() {
        LoadSource(folder, player);
        dialog = std::make_unique<CKvRenderDialog>(host.root.get(), CKvRect{0, 0, 1280, 560}, &player.settings);
        dialog->SetPresetFolders({CKvString((std::string(TINTARA_STAGE_DIR) + "/settings/output/").c_str())});
        dialog->SetTimelineEngine(player.engine.get());
        dialog->SetVisible(true);
        host.Dispatch();
    }
    ~DialogRig() { dialog.reset(); }

    // Renders into `out` (made first) with the named preset.
    void Choose(const std::string& out, const char* preset) {
        std::filesystem::create_directories(out);
        ASSERT_TRUE(dialog->GetFolderBar().SetPath(CKvString(out.c_str()), false, false));
        dialog->GetFileName().SetTemplate(CKvString("f_####"));
        ASSERT_TRUE(dialog->GetPresetList().SelectByText(CKvString(preset), true));
        host.Dispatch();
    }
    bool DispatchUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            host.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (std::uint32_t i = 0; i < dialog->GetStatusList().GetRowCount(); ++i)
            rows.emplace_back(dialog->GetStatusList().GetRowText(i)->GetText());
        return rows;
    }

    TempFolder folder;
    PlaybackRig player;
    PixelHost host;
    std::unique_ptr<CKvRenderDialog> dialog;
};

TEST(RenderDialog, RendersTheTimelineIntoTheFolderAndEndsOnDone) {
    DialogRig rig;
    const std::string out = rig.folder.File("out");
    EXPECT_EQ(rig.Rows(), std::vector<std::string>{"Ready."});
    rig.Choose(out, "DPX 16-bit");
    ASSERT_TRUE(rig.dialog->CanRender());
    EXPECT_TRUE(rig.dialog->GetRenderButton().IsEnabled());
    EXPECT_EQ(rig.dialog->GetOutputPath().Str(), out + "/f_####.dpx");

    const auto posted = [&](const std::string& name, const std::string& holding) {
        return std::count_if(rig.host.commands.begin(), rig.host.commands.end(), [&](const std::string& command) {
            return command.find(name) != std::string::npos && command.find(holding) != std::string::npos;
        });
    };
    rig.dialog->PressRender();
    EXPECT_EQ(posted("User_Interface.SetRenderResult", out), 1) << "the render result window follows the folder";
    EXPECT_EQ(posted("Timeline.UnloadAll", ""), 0);
    ASSERT_TRUE(rig.dialog->IsBusy());
    EXPECT_TRUE(rig.player.engine->HasStatusFlags()) << "the player does not play while the job runs";
    EXPECT_TRUE(rig.dialog->GetStopButton().IsEnabled());
    ASSERT_TRUE(rig.DispatchUntil([&] { return !rig.dialog->IsBusy(); }));
    EXPECT_EQ(FilesIn(out), static_cast<std::size_t>(kFrames));
    const auto rows = rig.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Done");
    EXPECT_EQ(posted("Timeline.UnloadAll", ""), 1) << "the player loads what the render may have written anew";
    EXPECT_EQ(posted("User_Interface.SetRenderResult", out), 2) << "the render result window shows what was written";
    EXPECT_FALSE(rig.player.engine->HasStatusFlags());
    EXPECT_FALSE(rig.dialog->GetStopButton().IsEnabled());
    EXPECT_TRUE(rig.dialog->GetRenderButton().IsEnabled());

    // A file name that climbs out of the folder disables Render.
    rig.dialog->GetFileName().SetTemplate(CKvString("../f_####"));
    rig.host.Dispatch();
    EXPECT_FALSE(rig.dialog->CanRender());
    EXPECT_FALSE(rig.dialog->GetRenderButton().IsEnabled());
}

TEST(RenderDialog, APausedJobFreesThePlayerAndAStoppedOneLeavesNothingPaused) {
    DialogRig rig;
    const std::string out = rig.folder.File("out");
    rig.Choose(out, "DPX 16-bit");
    rig.dialog->PressRender();
    rig.dialog->PressRender();  // pause before the first frame
    ASSERT_TRUE(rig.dialog->IsPaused());
    EXPECT_FALSE(rig.player.engine->HasStatusFlags()) << "the colourist may play while the job waits";
    EXPECT_STREQ(rig.dialog->GetRenderButton().GetText().GetText(), "Resume");
    rig.host.clock.AdvanceMs(600);
    rig.host.timers.RunDue();
    EXPECT_STREQ(rig.dialog->GetRenderButton().GetText().GetText(), "") << "the button blinks while paused";

    rig.dialog->PressStop();
    ASSERT_TRUE(rig.DispatchUntil([&] { return !rig.dialog->IsBusy(); }));
    EXPECT_EQ(rig.Rows().back(), "Interrupted") << "a stopped job is not done";
    EXPECT_FALSE(rig.dialog->IsPaused());
    EXPECT_FALSE(rig.player.engine->HasStatusFlags());
    EXPECT_STREQ(rig.dialog->GetRenderButton().GetText().GetText(), "Render");

    // The next job runs to its end rather than waiting under "Pause".
    rig.dialog->PressRender();
    ASSERT_TRUE(rig.DispatchUntil([&] { return !rig.dialog->IsBusy(); }));
    EXPECT_EQ(FilesIn(out), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(rig.Rows().back(), "Done");
}

TEST(RenderDialog, AFailedJobShowsItsErrorAndNoDone) {
    DialogRig rig;
    const std::string out = rig.folder.File("out");
    rig.Choose(out, "DPX 16-bit");
    // A file where the name's folder should be: no frame can be written, whoever runs the test.
    std::ofstream(out + "/blocked") << "not a folder";
    rig.dialog->GetFileName().SetTemplate(CKvString("blocked/f_####"));
    rig.host.Dispatch();
    rig.dialog->PressRender();
    ASSERT_TRUE(rig.DispatchUntil([&] { return !rig.dialog->IsBusy(); }));
    const auto rows = rig.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Done"), 0);
    EXPECT_NE(rows.back().find("blocked"), std::string::npos) << rows.back();
    EXPECT_FALSE(rig.player.engine->HasStatusFlags());
}

TEST(RenderDialog, ANameThatLandsOnTheSourcesIsRefusedAndLeavesThemWhole) {
    DialogRig rig;
    const std::string in = rig.folder.File("in");
    const std::string before = ReadBytes(in + "/a.0002.dpx");
    rig.Choose(in, "DPX 16-bit");
    // Frames are numbered from the timeline's 0: a.0001 to a.0005 would be the source's own files.
    rig.dialog->GetFileName().SetTemplate(CKvString("a.####"));
    rig.host.Dispatch();
    rig.dialog->PressRender();
    ASSERT_TRUE(rig.DispatchUntil([&] { return !rig.dialog->IsBusy(); }));
    const auto rows = rig.Rows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Done"), 0);
    EXPECT_EQ(ReadBytes(in + "/a.0002.dpx"), before);
}

// Copies of the shown timeline until there are `count`, titled "T0", "T1"...; the copy becomes current.
void MakeTimelines(PlaybackRig& player, int count) {
    CKvPlaybackEditLock edit(*player.engine);
    CKvComposition& composition = *player.engine->GetComposition();
    while (composition.GetTimelineCount() < count) ASSERT_NE(composition.CreateTimeline(0, 0, false, 0, {}), nullptr);
    for (int i = 0; i < count; ++i) composition.GetTimeline(i)->SetTitle(CKvString(("T" + std::to_string(i)).c_str()));
}

TEST(TimelineSelector, ListsTheTimelinesWithTheirPicturesAndMarksTheCurrentOne) {
    DialogRig rig;
    CKvTimelineSelector& selector = *rig.dialog->GetTimelineSelector();
    ASSERT_EQ(selector.GetCount(), 1);
    MakeTimelines(rig.player, 3);  // the edit's end rebuilds the rows
    ASSERT_EQ(selector.GetCount(), 3);
    EXPECT_STREQ(selector.GetName(2).GetText(), "T2");
    CKvComposition& composition = *rig.player.engine->GetComposition();
    EXPECT_EQ(selector.GetSelectedIndex(),
              composition.IndexOfTimeline(composition.GetCurrentPlayhead()->GetTimeline()));

    ASSERT_TRUE(rig.DispatchUntil([&] { return !selector.IsRendering(); }));
    for (int i = 0; i < 3; ++i) {
        const CKvRasterImage* picture = selector.GetThumbnail(i);
        ASSERT_NE(picture, nullptr) << i;
        // 16 x 8 fitted into 160 x 120 keeps its 2:1.
        EXPECT_EQ(picture->GetWidth(), 160u);
        EXPECT_EQ(picture->GetHeight(), 80u);
        // The source's red grows from left to right (see LoadSource).
        std::uint8_t left = 0, right = 0, g = 0, b = 0, a = 0;
        picture->GetPixelRgba8(0, 40, left, g, b, a);
        picture->GetPixelRgba8(159, 40, right, g, b, a);
        EXPECT_LT(left + 40, right) << i;
    }
}

TEST(TimelineSelector, AClickSelectsTheRowAsItIsDrawn) {
    DialogRig rig;
    MakeTimelines(rig.player, 3);
    CKvTimelineSelector& selector = *rig.dialog->GetTimelineSelector();
    rig.player.engine->GetComposition()->SetCurrentPlayhead(rig.player.engine->GetComposition()->GetPlayhead(0));
    selector.SelectCurrent();
    ASSERT_EQ(selector.GetSelectedIndex(), 0);
    // With row 0 selected it spans 20..190, row 1 190..350 and row 2 350..500; with row 1 selected, row 0 spans
    // 20..180 and row 1 180..350. A click below the last row changes nothing.
    const struct {
        int y;
        int selected;
    } cases[] = {{180, 0}, {345, 1}, {185, 1}, {175, 0}, {365, 2}, {700, 2}};
    CKvPoint origin{0, 0};  // where the selector's surface sits, negated
    selector.MapPointToLocal(origin);
    for (const auto& c : cases) {
        CKvMouseEvent press(&selector, EMouseKind::LeftPress, 40 - origin.x, c.y - origin.y);
        (void)selector.HandleEvent(press);
        EXPECT_EQ(selector.GetSelectedIndex(), c.selected) << c.y;
    }
}

TEST(RenderDialog, AStereoTimelineOffersHowItsEyesCombineAndTheJobsProfileCarriesIt) {
    DialogRig rig;
    rig.Choose(rig.folder.File("out"), "DPX 16-bit");
    EXPECT_FALSE(rig.dialog->GetStereoList().IsVisible()) << "a flat timeline has no eyes to combine";
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        rig.player.engine->GetComposition()->GetTimeline(0)->SetStereo(true, false);
    }
    rig.dialog->UpdateStereoControls();
    ASSERT_TRUE(rig.dialog->GetStereoList().IsVisible());
    EXPECT_FALSE(rig.dialog->GetSwapEyesCheck().IsVisible()) << "one eye alone has nothing to swap";
    rig.dialog->GetStereoList().SetCurrentIndex(7, true);  // side by side
    rig.host.Dispatch();
    ASSERT_TRUE(rig.dialog->GetSwapEyesCheck().IsVisible());
    rig.dialog->GetSwapEyesCheck().SetChecked(true, true);
    CKvString error;
    auto profile = CKvEncodingProfile::Parse(rig.dialog->MakeJobSettings().profileText, error);
    ASSERT_TRUE(profile) << error.GetText();
    EXPECT_EQ(profile->GetSettings().GetUInt(CKvString("StereoMode"), 99), 6u) << "the engine's side by side";
    EXPECT_TRUE(profile->GetSettings().GetBool(CKvString("RightEyeFirst"), false));
}

// A preset's own stereo keys do not make a flat timeline's job combine eyes, and a preset is listed whatever the
// case of its ".kepf".
TEST(RenderDialog, AFlatTimelineRendersOneEyeWhateverThePresetSays) {
    DialogRig rig;
    CKvString text, error;
    ASSERT_TRUE(LoadFromFile(
        text, CKvString((std::string(TINTARA_STAGE_DIR) + "/settings/output/DPX 16-bit.kepf").c_str()), false));
    auto preset = CKvEncodingProfile::Parse(text, error);
    ASSERT_TRUE(preset) << error.GetText();
    preset->GetSettings().Set(CKvString("StereoMode"), std::uint32_t{6});
    const std::string folder = rig.folder.File("presets");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Side By Side.KEPF") << preset->GetText().GetText();
    rig.dialog->SetPresetFolders({CKvString(folder.c_str())});
    rig.dialog->FillPresetList(CKvString("side by side"));
    ASSERT_EQ(rig.dialog->GetPresetList().GetCount(), 1);
    EXPECT_STREQ(rig.dialog->GetPresetList().GetItem(0).text.GetText(), "Side By Side");
    auto profile = CKvEncodingProfile::Parse(rig.dialog->MakeJobSettings().profileText, error);
    ASSERT_TRUE(profile) << error.GetText();
    EXPECT_EQ(profile->GetSettings().GetUInt(CKvString("StereoMode"), 99), 0u) << "side by side of a flat timeline";
}

TEST(TimelineSelector, FourRowsInSixHundredPixelsScrollByPagesOfThree) {
    DialogRig rig;
    MakeTimelines(rig.player, 4);
    rig.dialog->SetGeometry({0, 0, 1280, 645}, true);  // the column is 600 high
    CKvTimelineSelector& selector = *rig.dialog->GetTimelineSelector();
    ASSERT_EQ(selector.Height(), 600);
    EXPECT_TRUE(selector.IsScrollBarShown());
    EXPECT_EQ(selector.GetScrollBar().GetPage(), 3u);
    EXPECT_EQ(selector.GetScrollBar().GetTotal(), 4u);
    rig.dialog->SetGeometry({0, 0, 1280, 745}, true);
    EXPECT_FALSE(selector.IsScrollBarShown());
}

TEST(RenderDialog, APageTooShortScrollsRenderStopAndTheStatusRowsIntoReach) {
    DialogRig rig;
    // 453 is what the page kept at 1280 x 720 below the tab row with two timelines in the timeline window.
    rig.dialog->SetGeometry({0, 0, 1280, 453}, true);
    CKvRenderDialog& dialog = *rig.dialog;
    const auto within = [&dialog](const CKvWindow& control) {
        const CKvRect& rect = control.GetRect();
        return rect.top >= 0 && rect.bottom <= dialog.Height();
    };
    ASSERT_TRUE(dialog.IsVerticalScrollBarShown());
    EXPECT_FALSE(within(dialog.GetRenderButton()));
    auto wheel = std::make_unique<CKvMouseEvent>(&dialog, EMouseKind::Wheel, 1100, 300);
    wheel->wheelDelta = 120;
    rig.host.Deliver(std::move(wheel));
    rig.host.Dispatch();
    // The page ends 4 below a status list of three rows of 17 (and its frame) under Render's row at 459.
    constexpr int kPage = 459 + 35 + 3 * 17 + 4 + 4;
    EXPECT_EQ(dialog.GetScrollOffset().y, kPage - 453) << "as far as the status rows reach";
    const CKvWindow* reached[] = {&dialog.GetRenderButton(), &dialog.GetStopButton(), &dialog.GetStatusList()};
    for (const CKvWindow* control : reached)
        EXPECT_TRUE(within(*control)) << control->GetRect().top << "-" << control->GetRect().bottom;
    // Resized while scrolled, the controls keep their places in the page; with room enough it stops scrolling.
    rig.dialog->SetGeometry({0, 0, 1280, 500}, true);
    EXPECT_EQ(dialog.GetRenderButton().GetRect().top, 459 - (kPage - 500));
    rig.dialog->SetGeometry({0, 0, 1280, 700}, true);
    EXPECT_FALSE(dialog.IsVerticalScrollBarShown());
    EXPECT_EQ(dialog.GetRenderButton().GetRect().top, 459);
    EXPECT_EQ(dialog.GetStatusList().GetRect().bottom, 680) << "the list takes the room it is given";
}

TEST(RenderDialog, OtherStoresAPresetThatTheListThenOffersChosen) {
    DialogRig rig;
    const std::string stage = TINTARA_STAGE_DIR;
    const std::string mine = rig.folder.File("presets");
    rig.dialog->SetPresetFolders({CKvString(mine.c_str()), CKvString((stage + "/settings/output").c_str())});
    rig.dialog->SetTemplateFolder(CKvString((stage + "/resources/output").c_str()));
    rig.dialog->SetCodecSource([] {
        SKvCodecListEntry prores;
        prores.name = CKvString("Apple ProRes 422 HQ");
        return std::vector<SKvCodecListEntry>{prores};
    });
    rig.dialog->FillPresetList(CKvString("ProRes 422 HQ"));
    rig.dialog->PressOther();
    CKvOutputPresetDialog* presets = rig.dialog->GetPresetDialog();
    ASSERT_NE(presets, nullptr);
    ASSERT_TRUE(presets->IsVisible());
    EXPECT_EQ(presets->GetTabs().GetCurrentIndex(), 2u) << "the QuickTime tab, holding the chosen preset";
    presets->GetName().SetText(CKvString("Review"), true);
    presets->PressSave();
    rig.host.Dispatch();
    EXPECT_FALSE(presets->IsVisible());
    EXPECT_STREQ(rig.dialog->GetPresetList().GetItem(rig.dialog->GetPresetList().GetCurrentIndex()).text.GetText(),
                 "Review");
    CKvString stored;
    ASSERT_TRUE(LoadFromFile(stored, CKvString((mine + "/Review.kepf").c_str()), false));
    EXPECT_NE(stored.Str().find("<VideoCodecName>\"Apple ProRes 422 HQ\"</VideoCodecName>"), std::string::npos)
        << stored.Str();
}

TEST(RenderDialog, HandlesReachTheJobOnlyForATimelineOfOneTrack) {
    DialogRig rig;
    CKvButton& add = rig.dialog->GetAddHandlesButton();
    ASSERT_TRUE(add.IsEnabled()) << "the rig's timeline has one track";
    EXPECT_FALSE(rig.dialog->GetHandleFrames().IsEnabled()) << "the frames count once handles are on";
    EXPECT_EQ(rig.dialog->MakeJobSettings().handleFrames, 0);
    CKvPoint origin{0, 0};
    add.MapPointToLocal(origin);
    rig.host.Mouse(EMouseKind::LeftPress, 5 - origin.x, 5 - origin.y, &add);
    rig.host.Mouse(EMouseKind::LeftRelease, 5 - origin.x, 5 - origin.y, &add);
    rig.host.Dispatch();
    ASSERT_TRUE(add.IsChecked());
    EXPECT_TRUE(rig.dialog->GetHandleFrames().IsEnabled());
    EXPECT_EQ(rig.dialog->MakeJobSettings().handleFrames, 10) << "ten frames until the colourist types another count";
    rig.dialog->GetHandleFrames().SetText(CKvString("3"), true);
    EXPECT_EQ(rig.dialog->MakeJobSettings().handleFrames, 3);
    // The job adds them to its own copy: the shown composition keeps its one timeline and its cut.
    const std::string out = rig.folder.File("out");
    rig.Choose(out, "DPX 16-bit");
    rig.dialog->PressRender();
    ASSERT_TRUE(rig.DispatchUntil([&] { return !rig.dialog->IsBusy(); }));
    EXPECT_EQ(rig.Rows().back(), "Done");
    EXPECT_EQ(FilesIn(out), static_cast<std::size_t>(kFrames)) << "the whole sequence is shown: no frame to add";
    EXPECT_EQ(rig.player.engine->GetComposition()->GetTimelineCount(), 1);

    // Two tracks: the other track would not follow the shots that grow.
    const std::string first = rig.folder.File("in/a.0001.dpx");
    std::vector<CKvString> arguments{CKvString("Tintara")};
    for (const std::string& word :
         {std::string("L["), first, std::string("]L"), std::string("L["), first, std::string("]L")})
        arguments.emplace_back(word.c_str());
    CKvCommandLineComposition builder;
    CKvString text;
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(builder.BuildComposition(arguments, text, report, false));
    ASSERT_TRUE(rig.player.engine->LoadComposition(text, CKvString("two tracks"), report));
    EXPECT_EQ(rig.dialog->MakeJobSettings().handleFrames, 0) << "the job looks at the timeline it renders";
    rig.dialog->SetVisible(false);
    rig.dialog->SetVisible(true);
    rig.host.Dispatch();
    EXPECT_FALSE(add.IsEnabled());
    EXPECT_FALSE(rig.dialog->GetHandleFrames().IsEnabled());
    EXPECT_EQ(rig.dialog->MakeJobSettings().handleFrames, 0);
}

// Each preset offers the choices its files can use: sequences number their frames, movies are calibrated, and
// only files with a time code ask where it comes from. Without a preset none of them shows and Render stays off.
TEST(RenderDialog, APresetOffersTheChoicesItsFilesTake) {
    DialogRig rig;
    const struct {
        const char* preset;
        bool offset, calibration, timeCode;
    } cases[] = {{"DPX 16-bit", true, false, true},
                 {"PNG", true, false, false},
                 {"ProRes 422 HQ", false, true, true},
                 {"KHSS", false, true, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.dialog->GetPresetList().SelectByText(CKvString(c.preset), true)) << c.preset;
        rig.host.Dispatch();
        EXPECT_EQ(rig.dialog->GetFrameNumberOffset().IsVisible(), c.offset) << c.preset;
        EXPECT_EQ(rig.dialog->GetCalibrationCheck().IsVisible(), c.calibration) << c.preset;
        EXPECT_EQ(rig.dialog->GetTimeCodeSource().IsVisible(), c.timeCode) << c.preset;
    }
    rig.dialog->SetPresetFolders({CKvString(rig.folder.File("none").c_str())});
    rig.dialog->FillPresetList(CKvString());
    EXPECT_EQ(rig.dialog->GetPresetList().GetItem(0).text.Str(), "(No Presets Found)");
    EXPECT_FALSE(rig.dialog->GetFrameNumberOffset().IsVisible());
    EXPECT_FALSE(rig.dialog->GetCalibrationCheck().IsVisible());
    EXPECT_FALSE(rig.dialog->GetTimeCodeSource().IsVisible());
    EXPECT_FALSE(rig.dialog->GetRenderButton().IsEnabled());
}

TEST(RenderDialog, EveryShowAndHideTellsTheProgram) {
    DialogRig rig;
    const auto posted = [&] {
        return std::count_if(rig.host.commands.begin(), rig.host.commands.end(), [](const std::string& command) {
            return command.find("User_Interface.RenderDialogInterface") != std::string::npos;
        });
    };
    EXPECT_EQ(posted(), 1);
    rig.dialog->SetVisible(false);
    EXPECT_EQ(posted(), 2);
    rig.dialog->SetVisible(true);
    EXPECT_EQ(posted(), 3);
}

TEST(RenderDialog, TheRenderOptionsReachTheJobAndAreKept) {
    DialogRig rig;
    const std::string templates = std::string(TINTARA_SOURCE_DIR) + "/data/burn-in/";
    std::string valid;
    for (const auto& entry : std::filesystem::directory_iterator(templates))
        if (entry.path().extension() == ".burnin") valid = entry.path().string();
    ASSERT_FALSE(valid.empty());
    const std::string broken = rig.folder.File("Broken.burnin");
    std::ofstream(broken) << "not a template";
    rig.dialog->FillBurnInList(std::vector<CKvString>{CKvString(valid.c_str()), CKvString(broken.c_str())});
    CKvDropDown& burnIn = rig.dialog->GetBurnInList();
    ASSERT_EQ(burnIn.GetCount(), 4);
    EXPECT_EQ(burnIn.GetItem(1).text.Str(), "Use the same burn-in as playback");
    EXPECT_EQ(burnIn.GetItem(3).text.Str(), "Invalid: Broken");
    burnIn.SetCurrentIndex(2, true);
    rig.dialog->GetBurnInFrames().SetText(CKvString("12"), true);
    rig.dialog->GetTimeCodeSource().SetCurrentIndex(1, true);
    rig.dialog->GetFrameNumberOffset().SetText(CKvString("-3"), true);
    rig.dialog->GetProxyList().SetCurrentIndex(2, true);
    rig.host.Dispatch();
    CKvPoint origin{0, 0};
    rig.dialog->GetOfflineButton().MapPointToLocal(origin);
    rig.host.Mouse(EMouseKind::LeftPress, 5 - origin.x, 5 - origin.y, &rig.dialog->GetOfflineButton());
    rig.host.Mouse(EMouseKind::LeftRelease, 5 - origin.x, 5 - origin.y, &rig.dialog->GetOfflineButton());
    rig.host.Dispatch();
    EXPECT_FALSE(rig.dialog->GetOnlineButton().IsChecked()) << "online and offline are one choice";
    rig.dialog->GetAnnotationsCheck().SetChecked(true, true);
    rig.dialog->GetAleCheck().SetChecked(true, true);
    // The shipped lists: "Anamorphic 2x" is the pixel aspects' third row, "HD 1920 x 1080" the sizes' second.
    ASSERT_TRUE(rig.dialog->GetPixelAspectList().SelectByText(CKvString("Anamorphic 2x"), true));
    ASSERT_TRUE(rig.dialog->GetOutputSizeList().SelectByText(CKvString("HD 1920 x 1080"), true));
    rig.host.Dispatch();
    ASSERT_TRUE(rig.dialog->GetFitButton(2).IsEnabled()) << "an output size lets the picture fit";
    rig.dialog->GetFitButton(2).SetChecked(true, true);
    rig.host.Dispatch();

    const CKvRenderJobSettings job = rig.dialog->MakeJobSettings();
    EXPECT_EQ(job.burnInPath.Str(), valid);
    EXPECT_EQ(job.burnInFrames, 12);
    EXPECT_EQ(job.timeCodeSource.Str(), "source");
    EXPECT_EQ(job.frameNumberOffset, -3);
    EXPECT_EQ(job.proxyIndex, 2u);
    EXPECT_TRUE(job.draft);
    EXPECT_TRUE(job.renderAnnotations);
    EXPECT_TRUE(job.writeAle);
    ASSERT_TRUE(job.pixelAspect.has_value());
    EXPECT_EQ(*job.pixelAspect, (std::pair{2.0, 1.0}));
    ASSERT_TRUE(job.outputSize.has_value());
    EXPECT_EQ(job.outputSize->ToText().Str(), "W1920 H1080");
    EXPECT_EQ(job.fit, CKvFraming::EFit::Outside);
    EXPECT_FALSE(rig.dialog->GetFitButton(1).IsChecked()) << "one fit at a time";
    burnIn.SetCurrentIndex(3, true);
    EXPECT_TRUE(rig.dialog->MakeJobSettings().burnInPath.IsEmpty()) << "an invalid template burns nothing in";
    {
        // The viewer's burn-in, while it shows one read from a file.
        burnIn.SetCurrentIndex(1, true);
        EXPECT_TRUE(rig.dialog->MakeJobSettings().burnInPath.IsEmpty()) << "no display, no burn-in";
        InstalledDisplay installed;
        EXPECT_TRUE(rig.dialog->MakeJobSettings().burnInPath.IsEmpty()) << "the viewer burns nothing in";
        installed.display.SetBurnIn(ReadBurnInTemplate(CKvString(valid.c_str())));
        EXPECT_EQ(rig.dialog->MakeJobSettings().burnInPath.Str(), valid);
        burnIn.SetCurrentIndex(3, true);
    }

    // The next dialog starts where this one was left; the frame number offset starts at 0.
    rig.dialog.reset();
    rig.dialog = std::make_unique<CKvRenderDialog>(rig.host.root.get(), CKvRect{0, 0, 1280, 560}, &rig.player.settings);
    rig.dialog->FillBurnInList(std::vector<CKvString>{CKvString(valid.c_str()), CKvString(broken.c_str())});
    EXPECT_EQ(rig.dialog->GetBurnInList().GetCurrentIndex(), 3);
    EXPECT_EQ(rig.dialog->GetTimeCodeSource().GetCurrentIndex(), 1);
    EXPECT_EQ(rig.dialog->GetProxyList().GetCurrentIndex(), 2);
    EXPECT_TRUE(rig.dialog->GetOfflineButton().IsChecked());
    EXPECT_TRUE(rig.dialog->GetAnnotationsCheck().IsChecked());
    EXPECT_TRUE(rig.dialog->GetAleCheck().IsChecked());
    EXPECT_STREQ(rig.dialog->GetBurnInFrames().GetText().GetText(), "12");
    EXPECT_STREQ(rig.dialog->GetFrameNumberOffset().GetText().GetText(), "0");
    EXPECT_TRUE(rig.dialog->GetFitButton(2).IsChecked());
    EXPECT_STREQ(
        rig.dialog->GetOutputSizeList().GetItem(rig.dialog->GetOutputSizeList().GetCurrentIndex()).text.GetText(),
        "HD 1920 x 1080");
}

TEST(RenderDialog, ASessionThatNeverShowsTheDialogKeepsTheStoredBurnIn) {
    DialogRig rig;
    CKvDropDown& shown = rig.dialog->GetBurnInList();
    ASSERT_EQ(shown.GetItem(0).text.Str(), "No burn-in");
    shown.SetCurrentIndex(0, true);
    rig.host.Dispatch();
    rig.dialog.reset();

    // A later session that quits without showing the dialog, then one that shows it.
    for (const bool show : {false, true}) {
        rig.dialog =
            std::make_unique<CKvRenderDialog>(rig.host.root.get(), CKvRect{0, 0, 1280, 560}, &rig.player.settings);
        if (show) {
            rig.dialog->SetVisible(true);
            rig.host.Dispatch();
            EXPECT_EQ(rig.dialog->GetBurnInList().GetCurrentIndex(), 0) << "the colourist's choice, not the viewer's";
        }
        rig.dialog.reset();
    }
}

}  // namespace
