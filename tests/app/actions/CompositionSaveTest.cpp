#include <gtest/gtest.h>

#include <filesystem>

#include "app/actions/CompositionSave.h"
#include "app/actions/CompositionVersions.h"
#include "composition/Composition.h"
#include "core/Dictionary.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"

namespace {

constexpr const char* kOld = "<KorvexComposition>\n  <old/>\n</KorvexComposition>\n";

bool Exists(const TempFolder& folder, const char* name) {
    return std::filesystem::exists(folder.File(name));
}

/// A composition of timelines with these titles, each at 24 frames a second.
CKvRef<CKvComposition> Timelines(std::initializer_list<const char*> titles) {
    CKvRef<CKvComposition> composition = MakeRef<CKvComposition>();
    for (const char* title : titles) {
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->SetTitle(CKvString(title));
        composition->AddTimeline(std::move(timeline));
    }
    return composition;
}

CKvString Path(const TempFolder& folder, const std::string& name) {
    return CKvString(folder.File(name).c_str());
}

}  // namespace

TEST(CompositionVersions, NextNumberFollowsTheLargestPlainNumber) {
    const struct {
        std::vector<const char*> files;
        std::uint32_t next;
    } cases[] = {
        {{}, 1},
        {{"cut.kvcp"}, 1},
        {{"cut.kvcp", "cut_v1.kvcp", "cut_v7.kvcp"}, 8},
        {{"cut_vA.kvcp", "cut_v.kvcp", "cut_v3x.kvcp", "cut_v-2.kvcp"}, 1},
        {{"CUT_V4.KVCP", "cut_v2.kvcp"}, 5},
        {{"other_v9.kvcp", "cut_v9.txt", "cutx_v9.kvcp"}, 1},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        for (const char* name : c.files) folder.WriteFile(name, "x");
        EXPECT_EQ(NextCompositionVersion(folder.File("cut")), c.next) << c.files.size();
    }
}

TEST(CompositionVersions, SavingOverAFileKeepsItAsTheNextVersion) {
    TempFolder folder;
    folder.WriteFile("cut.kvcp", kOld);
    folder.WriteFile("cut_v1.kvcp", "one");
    folder.WriteFile("cut_v7.kvcp", "seven");
    const CKvRef<CKvComposition> composition = MakeRef<CKvComposition>();
    CKvString error;
    ASSERT_EQ(SaveCompositionAs(*composition, -1, Path(folder, "cut.kvcp"), error), ESaveResult::Saved)
        << error.GetText();
    EXPECT_EQ(folder.ReadFile("cut_v8.kvcp"), kOld);
    EXPECT_EQ(folder.ReadFile("cut_v1.kvcp"), "one");
    EXPECT_EQ(folder.ReadFile("cut_v7.kvcp"), "seven");
    EXPECT_NE(folder.ReadFile("cut.kvcp"), kOld);
    EXPECT_NE(folder.ReadFile("cut.kvcp").find("KorvexComposition"), std::string::npos);
}

TEST(CompositionVersions, SavingToANewNameMakesNoVersion) {
    TempFolder folder;
    const CKvRef<CKvComposition> composition = MakeRef<CKvComposition>();
    CKvString error;
    ASSERT_EQ(SaveCompositionAs(*composition, -1, Path(folder, "new.kvcp"), error), ESaveResult::Saved);
    EXPECT_TRUE(Exists(folder, "new.kvcp"));
    EXPECT_FALSE(Exists(folder, "new_v1.kvcp"));
}

TEST(CompositionVersions, AVersionThatCannotBeKeptStopsTheSave) {
    // A disk that fills while the earlier file is copied to its version (for root too).
    const std::string name = "grade.kvcp";
    TempFolder folder;
    folder.WriteFile(name, kOld);
    const CKvRef<CKvComposition> composition = MakeRef<CKvComposition>();
    CKvString error;
    {
        const FileSizeLimit full(8);
        EXPECT_EQ(SaveCompositionAs(*composition, -1, Path(folder, name), error), ESaveResult::Refused);
    }
    EXPECT_NE(std::string(error.GetText()).find("_v1.kvcp"), std::string::npos) << error.GetText();
    EXPECT_EQ(folder.ReadFile(name), kOld);
}

TEST(CompositionSave, OnlyCompositionFilesAreWritten) {
    TempFolder folder;
    folder.WriteFile(".bashrc", "keep");
    const CKvRef<CKvComposition> composition = Timelines({"A"});
    for (const char* name : {".bashrc", "notes.txt", ".kvcp", "cut.kvcp/"}) {
        CKvString error;
        EXPECT_EQ(SaveCompositionAs(*composition, -1, Path(folder, name), error), ESaveResult::Refused) << name;
        EXPECT_NE(std::string(error.GetText()).find(".kvcp"), std::string::npos) << name;
    }
    EXPECT_EQ(folder.ReadFile(".bashrc"), "keep");
    EXPECT_FALSE(Exists(folder, "notes.txt"));
}

TEST(CompositionSave, ATimelineSavedAloneTakesTheFileNameAsItsTitleAndTheFileHoldsOnlyIt) {
    TempFolder folder;
    const CKvRef<CKvComposition> composition = Timelines({"Reel 1", "Reel 2"});
    CKvString error;
    ASSERT_EQ(SaveCompositionAs(*composition, 1, Path(folder, "cut 2.kvcp"), error), ESaveResult::Saved);
    EXPECT_EQ(composition->GetTimeline(1)->GetTitle().Str(), "cut 2");
    EXPECT_EQ(composition->GetTimeline(1)->GetFilePath(), Path(folder, "cut 2.kvcp"));
    EXPECT_EQ(composition->GetTimeline(0)->GetTitle().Str(), "Reel 1");
    EXPECT_TRUE(composition->GetTimeline(0)->GetFilePath().IsEmpty());
    const std::string text = folder.ReadFile("cut 2.kvcp");
    EXPECT_NE(text.find("<title>\"cut 2\"</title>"), std::string::npos) << text;
    EXPECT_EQ(text.find("Reel 1"), std::string::npos) << text;
}

TEST(CompositionSave, ASessionSaveGivesEveryTimelineThePathAndKeepsTheirTitles) {
    TempFolder folder;
    const CKvRef<CKvComposition> composition = Timelines({"Reel 1", "Reel 2"});
    // An index that no longer names a timeline (the composition changed under the dialog) saves the session.
    for (const std::int32_t index : {-1, 5}) {
        CKvString error;
        ASSERT_EQ(SaveCompositionAs(*composition, index, Path(folder, "all.KVCP"), error), ESaveResult::Saved);
        for (std::int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(composition->GetTimeline(i)->GetFilePath(), Path(folder, "all.KVCP")) << index;
        const std::string text = folder.ReadFile("all.KVCP");
        EXPECT_NE(text.find("Reel 1"), std::string::npos);
        EXPECT_NE(text.find("Reel 2"), std::string::npos);
    }
    EXPECT_TRUE(Exists(folder, "all_v1.kvcp"));  // the earlier one, of the first save
}

TEST(CompositionSave, AFailedWriteIsToldApartAndTheTimelineKeepsItsNewName) {
    TempFolder folder;
    const CKvRef<CKvComposition> composition = Timelines({"Reel 1"});
    CKvString error;
    EXPECT_EQ(SaveCompositionAs(*composition, 0, Path(folder, "gone/cut.kvcp"), error), ESaveResult::WriteFailed);
    EXPECT_NE(std::string(error.GetText()).find("cut.kvcp"), std::string::npos) << error.GetText();
    EXPECT_EQ(composition->GetTimeline(0)->GetTitle().Str(), "cut");
}

TEST(CompositionSave, TheDialogOffersTheTimelineOfASingleViewElseTheSession) {
    const CKvRef<CKvComposition> one = Timelines({"Reel 7"});
    const CKvRef<CKvComposition> two = Timelines({"Reel 7", "Reel 8"});
    const struct {
        const CKvComposition* composition;
        std::int32_t index;
        std::size_t views;
        std::int32_t offeredIndex;
        const char* title;
        const char* name;
    } cases[] = {
        {one.Get(), -1, 1, 0, "Save Timeline As", "Reel 7"},
        {two.Get(), -1, 2, -1, "Save Session As", "Session"},
        {two.Get(), 1, 2, 1, "Save Timeline As", "Reel 8"},
        {two.Get(), 4, 2, -1, "Save Session As", "Session"},
    };
    for (const auto& c : cases) {
        const SKvSaveOffer offer = OfferSave(*c.composition, c.index, c.views);
        EXPECT_EQ(offer.index, c.offeredIndex) << c.index << " of " << c.views;
        EXPECT_EQ(offer.title.Str(), c.title) << c.index << " of " << c.views;
        EXPECT_EQ(offer.fileName.Str(), c.name) << c.index << " of " << c.views;
    }
}

TEST(CompositionSave, TheDialogStartsInTheTimelinesFolderUnlessItIsTheSettingsFolderOrGone) {
    TempFolder folder;
    std::filesystem::create_directories(folder.File("work"));
    std::filesystem::create_directories(folder.File("user/settings"));
    const std::string work = folder.File("work/"), settings = folder.File("user/settings/");
    const SKvSaveFolderFallbacks all{.settingsFolder = CKvString(settings.c_str()),
                                     .desktopPane = CKvString("/pane/"),
                                     .recentFolder = CKvString("/recent/"),
                                     .browserFolder = CKvString("/browser/"),
                                     .desktopFolder = CKvString("/desktop")};
    SKvSaveFolderFallbacks noPane = all, noRecent = all, none = all;
    noPane.desktopPane = noRecent.desktopPane = none.desktopPane = CKvString();
    noRecent.recentFolder = none.recentFolder = CKvString();
    none.browserFolder = CKvString();
    const struct {
        std::string timelinePath;
        const SKvSaveFolderFallbacks* fallbacks;
        std::string start;
    } cases[] = {
        {work + "cut.kvcp", &all, work},
        {settings + "AutoSave.kvcp", &noPane, "/recent/"},
        {folder.File("gone/cut.kvcp"), &all, "/pane/"},
        {"", &noRecent, "/browser/"},
        {"", &none, "/desktop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseSaveFolder(CKvString(c.timelinePath.c_str()), *c.fallbacks).Str(), c.start) << c.timelinePath;
}
