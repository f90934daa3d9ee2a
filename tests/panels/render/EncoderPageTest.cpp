#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/PathOps.h"
#include "core/settings/Settings.h"
#include "panels/render/EncoderPages.h"
#include "panels/render/OutputPresetDialog.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/TabbedDialog.h"

namespace {

// A page with no placeholders of its own that keeps only its id and "Codec" when it reloads.
class TestPage final : public CKvEncoderPage {
public:
    TestPage(CKvWindowContainer* parent, const CKvString& text) : CKvEncoderPage(parent, {0, 0, 600, 500}, text) {
        GetProfile().Set(CKvString("EncoderID"), CKvString("Test.1"));
    }
    CKvString DefaultExtension() override { return CKvString(".test"); }
    void PruneProfile() override {
        ++prunes;
        KeepOnly({"EncoderID", "Codec"});
    }
    int prunes = 0;
};

std::string Value(CKvEncoderPage& page, const char* key) {
    return page.GetProfile().GetString(CKvString(key), CKvString("(absent)")).Str();
}

template <class T>
T* Control(CKvEncoderPage& page, const char* key) {
    const auto controls = page.FindControls(CKvString(key));
    return controls.empty() ? nullptr : dynamic_cast<T*>(controls.front());
}

TEST(EncoderPage, BindsEachControlToItsKeyAndWritesItsDefaults) {
    PixelHost host;
    auto* page = new TestPage(
        host.root.get(), CKvString("<checkbox name=\"Alpha\" default=\"yes\"><checkbox name=\"Wide\" size=\"30\">"
                                   "<checkbox name=\"Labelled\" label=\"Write the alpha channel\">"
                                   "<dropdown name=\"Depth\" items=\"8 bits,10 bits\" values=\"8,10\" default=\"10\">"
                                   "<dropdown name=\"Pipes\" items=\"|a,b|c\">"
                                   "<dropdown name=\"Only\" values=\"x,y\" default=\"y\">"
                                   "<editbox name=\"Padding\" type=\"uint\" default=\"4\">"
                                   "<slider name=\"Gain\"><slider name=\"Small\" size=\"5\" default=\"0.25\" "
                                   "maxcolor=\"FF0000\">"
                                   "<if condition=\"Alpha\"><editbox name=\"Shown\"></if>"
                                   "<if condition=\"Win32\"><editbox name=\"Hidden\"></if>"));
    page->SetVisible(true);  // the first showing builds it
    const struct {
        const char* key;
        const char* value;
    } stored[] = {{"Alpha", "1"}, {"Depth", "10"}, {"Pipes", "0"}, {"Only", "y"}, {"Padding", "4"}, {"Small", "0.25"}};
    for (const auto& [key, value] : stored) EXPECT_EQ(Value(*page, key), value) << key;
    EXPECT_TRUE(Control<CKvCheckButton>(*page, "Alpha")->IsChecked());
    EXPECT_EQ(Control<CKvCheckButton>(*page, "Alpha")->Width(), 15);
    EXPECT_EQ(Control<CKvCheckButton>(*page, "Wide")->Width(), 30);
    EXPECT_GT(Control<CKvCheckButton>(*page, "Labelled")->Width(), 100) << "a label of its own shows whole";
    EXPECT_EQ(Control<CKvDropDown>(*page, "Pipes")->GetCount(), 2) << "items split at bars keep their commas";
    EXPECT_STREQ(Control<CKvDropDown>(*page, "Pipes")->GetItem(0).text.GetText(), "a,b");
    EXPECT_EQ(Control<CKvDropDown>(*page, "Only")->GetCount(), 2) << "the values stand in for missing items";
    EXPECT_EQ(Control<CKvSlider>(*page, "Gain")->Width(), 64);
    EXPECT_EQ(Control<CKvSlider>(*page, "Small")->Width(), 21);
    {
        // A colour named for one end replaces that end's alone.
        std::uint32_t ownLow = 0, ownHigh = 0, low = 0, high = 0;
        Control<CKvSlider>(*page, "Gain")->GetColours(ownLow, ownHigh);
        Control<CKvSlider>(*page, "Small")->GetColours(low, high);
        EXPECT_EQ(low, ownLow);
        EXPECT_EQ(high, 0xFF0000FFu);  // red, as 0xAABBGGRR
    }
    EXPECT_NE(Control<CKvEditBox>(*page, "Shown"), nullptr);
    EXPECT_EQ(Control<CKvEditBox>(*page, "Hidden"), nullptr);

    // A key written from code reaches every control of its name.
    page->GetProfile().Set(CKvString("Depth"), CKvString("8"));
    EXPECT_EQ(Control<CKvDropDown>(*page, "Depth")->GetCurrentIndex(), 0);
    page->GetProfile().Set(CKvString("Padding"), CKvString("6"));
    EXPECT_STREQ(Control<CKvEditBox>(*page, "Padding")->GetText().GetText(), "6");
}

TEST(EncoderPage, AReloadKeyPrunesAndRebuildsAndARefreshKeyRebuildsOnly) {
    PixelHost host;
    auto* page =
        new TestPage(host.root.get(), CKvString("<dropdown name=\"Codec,reload\" items=\"A,B\">"
                                                "<checkbox name=\"Audio,refresh\">"
                                                "<if condition=\"Audio\"><editbox name=\"Rate\" default=\"48\"></if>"
                                                "<editbox name=\"Two,commas,reload\">"));
    page->SetVisible(true);
    ASSERT_EQ(page->prunes, 1) << "the first build prunes";
    EXPECT_NE(Control<CKvDropDown>(*page, "Codec"), nullptr) << "bound to the key without its suffix";
    EXPECT_NE(Control<CKvEditBox>(*page, "Two,commas,reload"), nullptr) << "two commas stay in the name";
    EXPECT_EQ(Control<CKvEditBox>(*page, "Rate"), nullptr);

    // The user ticks the box: the page is built again with the box's condition true, keeping the keys.
    auto* audio = Control<CKvCheckButton>(*page, "Audio");
    audio->SetChecked(true, true);
    host.Dispatch();
    EXPECT_EQ(page->prunes, 1);
    ASSERT_NE(Control<CKvEditBox>(*page, "Rate"), nullptr);
    EXPECT_EQ(Value(*page, "Rate"), "48");

    // Another codec drops every key the encoder does not keep.
    Control<CKvDropDown>(*page, "Codec")->SetCurrentIndex(1, true);
    host.Dispatch();
    EXPECT_EQ(page->prunes, 2);
    EXPECT_EQ(Value(*page, "Codec"), "1");
    EXPECT_EQ(Value(*page, "Audio"), "0") << "pruned, then written again by its box";
    EXPECT_EQ(Value(*page, "Rate"), "(absent)");
    // A name with two commas rebuilds nothing.
    page->GetProfile().Set(CKvString("Two,commas,reload"), CKvString("x"));
    EXPECT_EQ(page->prunes, 2);
}

SKvCodecListEntry Codec(const char* name, bool temporal, bool rateLimit, bool lossless, int width) {
    SKvCodecListEntry entry;
    entry.name = CKvString(name);
    entry.temporal = temporal;
    entry.rateLimit = rateLimit;
    entry.lossless = lossless;
    entry.minimumWidth = width;
    entry.minimumHeight = width / 2;
    return entry;
}

// What the movie host lists: two codecs for either movie, ProRes for QuickTime alone and full frames for AVI
// alone.
KvCodecSource TwoCodecs() {
    return [] {
        std::vector<SKvCodecListEntry> codecs{
            Codec("H.264", true, true, false, 16), Codec("Apple ProRes 422 HQ", false, false, false, 32),
            Codec("Full Frames (Uncompressed)", false, false, true, 16), Codec("PNG", false, false, true, 16)};
        codecs[1].avi = false;
        codecs[2].mov = false;
        return codecs;
    };
}

std::vector<std::string> Items(const CKvDropDown& list) {
    std::vector<std::string> items;
    for (std::int32_t i = 0; i < list.GetCount(); ++i) items.push_back(list.GetItem(i).text.Str());
    return items;
}

TEST(EncoderPages, TheQuickTimePageOffersWhatTheChosenCodecHas) {
    PixelHost host;
    CKvString text;
    ASSERT_TRUE(LoadFromFile(text, CKvString(TINTARA_STAGE_DIR "/resources/output/QuickTime.kvtp"), false));
    auto* page = new CKvQuickTimePage(host.root.get(), {0, 0, 600, 500}, text, TwoCodecs());
    page->GetProfile().Set(CKvString("VideoCodecName"), CKvString("h.264"));  // not byte for byte: replaced
    page->SetVisible(true);
    EXPECT_EQ(Value(*page, "VideoCodecName"), "Apple ProRes 422 HQ") << "the first by name";
    EXPECT_EQ(Items(*Control<CKvDropDown>(*page, "VideoCodecName")),
              (std::vector<std::string>{"Apple ProRes 422 HQ", "H.264", "PNG"}))
        << "only what a QuickTime movie holds";
    EXPECT_EQ(Control<CKvEditBox>(*page, "KeyFrameRate"), nullptr) << "ProRes has no key frames";
    EXPECT_EQ(Control<CKvDropDown>(*page, "QualityCode")->GetCount(), 5);
    EXPECT_EQ(Value(*page, "AudioCodecType"), "0");
    EXPECT_EQ(Value(*page, "EncoderID"), "Korvex.QuickTime.3");

    Control<CKvDropDown>(*page, "VideoCodecName")->SetCurrentIndex(1, true);
    host.Dispatch();
    EXPECT_EQ(Value(*page, "VideoCodecName"), "H.264");
    ASSERT_NE(Control<CKvEditBox>(*page, "KeyFrameRate"), nullptr);
    EXPECT_EQ(Value(*page, "KeyFrameRate"), "12");
    EXPECT_NE(Control<CKvCheckButton>(*page, "RateSpecified"), nullptr);

    // Without the movie host the page says why and has no controls.
    auto* none =
        new CKvQuickTimePage(host.root.get(), {0, 0, 600, 500}, text, [] { return std::vector<SKvCodecListEntry>(); });
    none->SetVisible(true);
    EXPECT_EQ(Control<CKvDropDown>(*none, "VideoCodecName"), nullptr);
}

TEST(EncoderPages, AviQualityIsPercentOnThePageAndKhssChannelsFollowTheSwitch) {
    PixelHost host;
    CKvString text;
    CKvSettings profile(&text, CKvString("EncodingProfile"), false);
    auto* avi = new CKvAviPage(host.root.get(), {0, 0, 600, 500}, CKvString(), TwoCodecs());
    profile.Set(CKvString("Quality"), std::uint32_t{7500});
    avi->FromProfile(profile);
    EXPECT_DOUBLE_EQ(profile.GetDouble(CKvString("Quality"), 0), 75.0);
    profile.Set(CKvString("Quality"), 62.5);
    avi->ToProfile(profile);
    EXPECT_EQ(profile.GetString(CKvString("Quality"), CKvString()).Str(), "6250");

    // The compressors are those an AVI file holds, full frames first.
    CKvString aviTemplate;
    ASSERT_TRUE(LoadFromFile(aviTemplate, CKvString(TINTARA_STAGE_DIR "/resources/output/AVI.kvtp"), false));
    auto* shown = new CKvAviPage(host.root.get(), {0, 0, 600, 500}, aviTemplate, TwoCodecs());
    shown->SetVisible(true);
    EXPECT_EQ(Items(*Control<CKvDropDown>(*shown, "CodecName")),
              (std::vector<std::string>{"Full Frames (Uncompressed)", "H.264", "PNG"}));

    auto* khss = new CKvKhssPage(host.root.get(), {0, 0, 600, 500}, CKvString("<checkbox name=\"BiChannel\">"));
    khss->SetVisible(true);
    for (const auto& [bi, channels] : {std::pair{"0", "1"}, {"1", "2"}}) {
        khss->GetProfile().Set(CKvString("BiChannel"), CKvString(bi));
        EXPECT_EQ(Value(*khss, "MaxChannels"), channels) << bi;
    }
}

struct PresetRig {
    PresetRig() {
        dialog = std::make_unique<CKvOutputPresetDialog>(host.root.get(), host.root.get(),
                                                         CKvString(TINTARA_STAGE_DIR "/resources/output"),
                                                         CKvString(folder.File("presets").c_str()), TwoCodecs());
    }
    std::string Write(const char* name, const std::string& body) {
        const std::string path = folder.File(name);
        std::ofstream(path) << body;
        return path;
    }
    PixelHost host;
    TempFolder folder;
    std::unique_ptr<CKvOutputPresetDialog> dialog;
};

TEST(OutputPresetDialog, StoresTheShownTabUnderAValidNameAndAsksBeforeReplacingOne) {
    PresetRig rig;
    ASSERT_EQ(rig.dialog->GetTabs().GetPageCount(), 5u);
    const struct {
        const char* name;
        bool valid;
    } names[] = {{"", false},          {"ProRes HQ (24p)", true}, {"a/b", false}, {"a:b", false}, {"a*b", false},
                 {"what?", false},     {"say \"x\"", false},      {"a<b", false}, {"a|b", false}, {"a\\b", false},
                 {"tab\there", false}, {"Grüße #2 {v}", true},    {"..", false}};
    for (const auto& [name, valid] : names) {
        rig.dialog->GetName().SetText(CKvString(name), true);
        rig.host.Dispatch();
        EXPECT_EQ(rig.dialog->GetSaveButton().IsEnabled(), valid) << name;
    }
    rig.dialog->GetName().SetText(CKvString("Mine.KEPF"), true);
    EXPECT_EQ(rig.dialog->GetPresetPath().Str(), rig.folder.File("presets") + "/Mine.KEPF");
    rig.dialog->GetName().SetText(CKvString("Mine"), true);
    ASSERT_TRUE(rig.dialog->LoadPreset(CKvString()));
    rig.dialog->GetTabs().SelectPage(4, 1);  // KHSS
    rig.host.Dispatch();
    rig.dialog->PressSave();
    rig.host.Dispatch();
    CKvString stored;
    ASSERT_TRUE(LoadFromFile(stored, CKvString(rig.folder.File("presets/Mine.kepf").c_str()), false));
    EXPECT_NE(stored.Str().find("<EncoderID>\"Korvex.KHSS\"</EncoderID>"), std::string::npos) << stored.Str();
    EXPECT_NE(stored.Str().find("<MaxChannels>\"2\"</MaxChannels>"), std::string::npos) << stored.Str();
    EXPECT_EQ(stored.Str().find("\"\""), std::string::npos) << "no empty values: " << stored.Str();
    EXPECT_FALSE(rig.dialog->IsVisible());

    // The same name again asks; No keeps the file and the dialog open.
    std::ofstream(rig.folder.File("presets/Mine.kepf")) << "old";
    ASSERT_TRUE(rig.dialog->LoadPreset(CKvString()));
    rig.dialog->PressSave();
    rig.dialog->HandleEvent(
        *std::make_unique<CKvDialogResultEvent>(rig.dialog.get(), EDialogResult::No, CKvString(), CKvString()));
    EXPECT_TRUE(rig.dialog->IsVisible());
    ASSERT_TRUE(LoadFromFile(stored, CKvString(rig.folder.File("presets/Mine.kepf").c_str()), false));
    EXPECT_EQ(stored.Str(), "old");
    rig.dialog->PressSave();
    rig.dialog->HandleEvent(
        *std::make_unique<CKvDialogResultEvent>(rig.dialog.get(), EDialogResult::Yes, CKvString(), CKvString()));
    ASSERT_TRUE(LoadFromFile(stored, CKvString(rig.folder.File("presets/Mine.kepf").c_str()), false));
    EXPECT_NE(stored.Str().find("Korvex.KHSS"), std::string::npos);
}

TEST(OutputPresetDialog, OpensAPresetOnTheTabOfItsEncoder) {
    PresetRig rig;
    const auto preset = [](const char* id) {
        return std::string("<?xml version=\"1.0\" ?>\n\n<EncodingProfile>\n") +
               (id ? std::string("  <EncoderID>\"") + id + "\"</EncoderID>\n" : std::string()) +
               "  <VideoCodecName>\"Blackmagic 10-bit RGB\"</VideoCodecName>\n</EncodingProfile>\n";
    };
    const struct {
        const char* id;
        int tab;  // -1: refused
    } cases[] = {{"Korvex.Quicktime.Internal", 3},
                 {"Korvex.AVI", 1},
                 {"Korvex.FrameSequence", 0},
                 {"korvex.khss", 4},
                 {"Korvex.QuickTime", -1},
                 {"Korvex.LibQuickTime", -1},
                 {nullptr, -1}};
    for (const auto& [id, tab] : cases) {
        const std::string path = rig.Write("p.kepf", preset(id));
        EXPECT_EQ(rig.dialog->LoadPreset(CKvString(path.c_str())), tab >= 0) << (id ? id : "(none)");
        if (tab < 0) continue;
        EXPECT_EQ(rig.dialog->GetTabs().GetCurrentIndex(), static_cast<std::uint32_t>(tab)) << id;
        rig.dialog->SetVisible(false);
    }
    EXPECT_EQ(Value(*static_cast<CKvEncoderPage*>(rig.dialog->GetTabs().GetPage(3)), "VideoCodecName"),
              "Blackmagic 10-bit RGB")
        << "the loaded key survives the page's first showing";
    ASSERT_TRUE(rig.dialog->LoadPreset(CKvString()));
    CKvKeyEvent escape(rig.dialog.get(), EKeyCode::Escape, 0, true, false, false, false);
    (void)rig.dialog->HandleEvent(escape);
    EXPECT_FALSE(rig.dialog->IsVisible()) << "Escape leaves as Cancel does";
    EXPECT_FALSE(rig.dialog->LoadPreset(CKvString(rig.Write("bad.kepf", "not < xml").c_str())));
    EXPECT_FALSE(rig.dialog->LoadPreset(CKvString(rig.folder.File("missing.kepf").c_str())));
    EXPECT_FALSE(rig.dialog->IsVisible());
}

}  // namespace

TEST(OutputPresetDialog, ItsTabsLeaveTheDialogsEdgeShowingAtBothSides) {
    PresetRig rig;
    for (const std::int32_t height : {600, 420}) {
        rig.dialog->SetGeometry({0, 0, 600, height}, true);
        const CKvRect tabs = rig.dialog->GetTabs().GetRect();
        EXPECT_EQ(tabs.left, 1) << height;
        EXPECT_EQ(tabs.right, rig.dialog->Width() - 1) << height;
    }
}
