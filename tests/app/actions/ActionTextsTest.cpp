#include <gtest/gtest.h>

#include <string>

#include "app/actions/ActionSet.h"
#include "core/Dictionary.h"

namespace {

/// Loads a dictionary into the process-wide one for the test's length; the actions translate through it.
class LoadedDictionary {
public:
    explicit LoadedDictionary(const std::string& text) { EXPECT_TRUE(CKvDictionary::Instance().LoadFromBytes(text)); }
    ~LoadedDictionary() { (void)CKvDictionary::Instance().LoadFromBytes("# none\n"); }
};

std::string Entry(const std::string& key, const std::string& text) {
    return "$$$/HelpWindow/Actions/" + key + "=" + text + "\n";
}

// A translator keys each text as the literal does, letter for letter but without regard to case.
TEST(ActionTexts, EachTextIsTranslatedUnderItsOwnKey) {
    // The actions whose title and help keys differ, as translators' dictionaries hold them. Where they differ only
    // in case one entry spelled either way serves the help text.
    const struct {
        const char* action;
        const char* titleKey;
        const char* helpKey;
        bool caseOnly;
    } pairs[] = {
        {"User_Interface.HidePanels", "HidePanels", "HidePaneles", false},
        {"User_Interface.FullscreenMode", "EnableDisableFullscreen", "EnableDisableFullsreen", false},
        {"Zoom_and_Pan.ZoomPlusTL", "IncreaseTimelineZoom/Title", "IncreaseTimelineZoom", false},
        {"Timeline.BookmarkToSequenceStarts", "SetBookmarkToSequenceStarts", "SetBookmarksToSequenceStarts", false},
        {"Timeline.OpenSequence", "OpeSpecifiedSequence", "OpenSpecifiedSequence", false},
        {"In_Outs.SetToSelectedClip", "SetInOutToClip", "SetinOutToClip", true},
        {"Split.FlipChannels", "FlipSplitChannels", "FlipSplitChannel", false},
        {"GrayOut.Gray", "TurnOnGrayout", "TurnOnGrayOut", true},
        {"Masks.ResetTranslationX", "ResetMaskXTranslation", "REsetMaskXTranslation", true},
        {"Masks.Rectangle", "RectangularMaskPreset", "RectangleMaskPreset", false},
        {"Masks.Vignette", "VignetteMaskPreset", "VigneteMaskPreset", false},
        {"PanAndScan.ToggleRightEyePanYMirror", "ToggleRightEyeMirrorPanY", "RoggleRightEyeMirrorPanY", false},
        {"Keyframing.CutToKeyframes", "SetSceneChangesKeyframes", "SetSceneChangeKeyframes", false},
        {"Stereo_Panel.ReelRotation", "ReelRoration", "ReelRotation", false},
        {"Stereo_Panel.ReelMirrorH", "MirroReelHorizontally", "MirrorReelHorizontally", false},
    };
    std::string dictionary;
    for (const auto& pair : pairs) {
        const std::string name = pair.action;
        dictionary += Entry(std::string(pair.titleKey) + "/Title", "T " + name);
        if (pair.caseOnly) {
            dictionary += Entry(std::string(pair.titleKey) + "/Text", "H " + name);
            continue;
        }
        dictionary += Entry(std::string(pair.helpKey) + "/Text", "H " + name);
        // Entries under the other action key translate neither text.
        dictionary += Entry(std::string(pair.titleKey) + "/Text", "wrong");
        if (name != "Zoom_and_Pan.ZoomPlusTL") dictionary += Entry(std::string(pair.helpKey) + "/Title", "wrong");
    }
    // The help literal without "/Text", and its look-alike that is not it.
    dictionary += Entry("MirrorVertical", "H mirror") + Entry("MirrorVertical/Text", "wrong");
    // Two actions on one literal; two literals of one default.
    dictionary += Entry("DecreaseTimelineZoom/Title", "T zoom out") + Entry("DecreaseTimelineZoom/Text", "H zoom out");
    dictionary += Entry("CopyGradeFromPreviousNext/Title", "T from") + Entry("CopyGrade1stEdit/Title", "T first");
    // The timeline's own zoom title, which the interface's does not share.
    dictionary += Entry("IncreaseTimelineZoom/Title", "T timeline zoom in");
    const LoadedDictionary loaded(dictionary);

    CKvActionSet set;
    const auto texts = [&set](const char* name) {
        const CKvCatalogueAction* action = set.Find(CKvString(name));
        EXPECT_NE(action, nullptr) << name;
        if (action == nullptr) return std::pair<std::string, std::string>();
        return std::pair<std::string, std::string>(action->GetTitle().Str(), action->GetHelpText().Str());
    };
    for (const auto& pair : pairs) {
        const std::string name = pair.action;
        const auto [title, help] = texts(pair.action);
        EXPECT_EQ(title, "T " + name);
        EXPECT_EQ(help, "H " + name);
    }
    EXPECT_EQ(texts("Playback.MirrorVertical"),
              std::make_pair(std::string("Mirror Vertical"), std::string("H mirror")));
    const auto zoomOut = std::make_pair(std::string("T zoom out"), std::string("H zoom out"));
    EXPECT_EQ(texts("Zoom_and_Pan.ZoomMinusTL"), zoomOut);
    EXPECT_EQ(texts("Timeline.DecreaseZoom"), zoomOut);
    EXPECT_EQ(texts("Timeline.IncreaseZoom"),
              std::make_pair(std::string("T timeline zoom in"), std::string("H Zoom_and_Pan.ZoomPlusTL")));
    EXPECT_EQ(texts("Copy_Grade.CopyFrom").first, "T from");
    EXPECT_EQ(texts("Copy_Grade.Copy_1").first, "T first");
    EXPECT_EQ(texts("Copy_Grade.CopyFrom").second, texts("Copy_Grade.Copy_1").second);  // both defaults
    EXPECT_EQ(texts("Desktop.SelectedFile"), std::make_pair(std::string(), std::string()));
}

}  // namespace
