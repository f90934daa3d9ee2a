// The default key bindings, each as the help page names its chord, against the table a colourist learns them
// from; and every bound name is an action of the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/DefaultHotkeys.h"
#include "app/actions/ActionSet.h"
#include "ui/menus/Action.h"
#include "ui/menus/HotkeyMap.h"

namespace {

// One binding a line: the chord as shown to the user, " once" for a binding that acts on the first press alone,
// "=", the action.
constexpr const char* kTable = R"(Enter=Timeline.CommitPreview
SHIFT Enter=User_Interface.ChangeColorSelectorMode
ALT Enter=User_Interface.FullscreenToggle
CTRL Enter=Timeline.ToggleEditMasterPlayhead
Scroll Lock=User_Interface.ToggleWindowsLocked
Numpad +=Zoom_and_Pan.ZoomPlus
SHIFT Numpad +=Zoom_and_Pan.ZoomPlusMainOnly
ALT Numpad +=Copy_Grade.After
Numpad -=Zoom_and_Pan.ZoomMinus
SHIFT Numpad -=Zoom_and_Pan.ZoomMinusMainOnly
ALT Numpad -=Copy_Grade.Before
Numpad *=Playback.FPSNextFaster
Numpad /=Playback.FPSNextSlower
Cursor Left=Playback.SingleBack
Cursor Left (when held down)=Playback.Backward
Cursor Left (when held and released)=Playback.Pause
SHIFT Cursor Left=Zoom_and_Pan.PanLeft
CTRL Cursor Left=Timeline.NavigateLeftAndSetInOut
SHIFT CTRL Cursor Left=Timeline.NavigateLeft
SHIFT CTRL ALT Cursor Left=Timeline.ShowTransitionToCurrentClip
ALT Cursor Left=User_Interface.PreviousPreset
Cursor Right=Playback.SingleForward
Cursor Right (when held down)=Playback.Forward
Cursor Right (when held and released)=Playback.Pause
SHIFT Cursor Right=Zoom_and_Pan.PanRight
CTRL Cursor Right=Timeline.NavigateRightAndSetInOut
SHIFT CTRL Cursor Right=Timeline.NavigateRight
ALT Cursor Right=User_Interface.NextPreset
Cursor Up=Playback.Forward
SHIFT Cursor Up=Zoom_and_Pan.PanUp
CTRL Cursor Up=Grading_Interface.SelectLayerAbove
SHIFT CTRL Cursor Up=Timeline.NavigateUp
ALT Cursor Up=User_Interface.DeactivatePresetBrowser
Cursor Down=Playback.Backward
SHIFT Cursor Down=Zoom_and_Pan.PanDown
CTRL Cursor Down=Grading_Interface.SelectLayerBellow
SHIFT CTRL Cursor Down=Timeline.NavigateDown
ALT Cursor Down=User_Interface.ActivatePresetBrowser
Home=In_Outs.GotoInPoint
SHIFT Home=Zoom_and_Pan.PanReset
CTRL Home=Zoom_and_Pan.ZoomToFit
SHIFT CTRL Home=Zoom_and_Pan.ZoomTo100
ALT Home=Zoom_and_Pan.MatchChannelSizes
End=In_Outs.GotoOutPoint
Space=Playback.PlayPause
CTRL Space=In_Outs.SetToSelectedClip
SHIFT Space=Playback.ReverseDirection
PgUp=Playback.FPSIncrease
PgDn=Playback.FPSDecrease
CTRL Tab=User_Interface.SDIMouseToggle
Numpad 0 once=Playback.DisableGrading
Numpad 0 (when released)=Playback.EnableGrading
CTRL Numpad 0=Timeline.MasterToCenter
ALT Numpad 0=Timeline.MoveMasterToSelected
Numpad . once=Playback.DisableGradingPanel
Numpad . (when released)=Playback.EnableGradingPanel
CTRL Numpad . once=Playback.DisableStereoGeometry
CTRL Numpad . (when released)=Playback.EnableStereoGeometry
Numpad 1=Copy_Grade.Copy_1
Numpad 2=Copy_Grade.Copy_2
Numpad 3=Copy_Grade.Copy_3
Numpad 4=Copy_Grade.Copy_4
Numpad 5=Copy_Grade.Copy_5
Numpad 6=Copy_Grade.Copy_6
Numpad 7=Copy_Grade.Copy_7
Numpad 8=Copy_Grade.Copy_8
Numpad 9=Copy_Grade.Copy_9
F1=Help.Contents
F2=Timeline.BookmarkNext
SHIFT F2=Timeline.BookmarkPrevious
CTRL F2=Timeline.BookmarkToggleHere
ALT F2=Timeline.BookmarkToSequenceStarts
F4=Undo.SaveReference
SHIFT F4=Undo.PrevReference
CTRL F4=Undo.NextReference
F5=Timeline.UnloadChanged
SHIFT CTRL F5=Timeline.UnloadAll
F6=Playback.LoopMode
F9=Split.CycleMode
F10=Split.CycleOrientation
F11=Split.FlipChannels
SHIFT F11=Split.CycleConfigurations
CTRL F12=TangentDevices.ResetStates
ALT F12=TangentDevices.ReconnectPanels
A=Channels.RGB_A
SHIFT A=Channels.RGB_AQuick
CTRL A=Channels.RGB_AQuickInv
SHIFT CTRL ALT A=Annotation_Editor.DeleteAnnotations
B=Channels.RGB_B
SHIFT B=Channels.RGB_HideB
C=Copy_Grade.BelowMouse
D=User_Interface.DesktopToggleVisible
SHIFT D=Timeline.ToggleDissolveDirection
SHIFT CTRL ALT D=User_Interface.ToggleDualDVI
ALT D=Playback.ToggleSideBySideStereo
CTRL ALT D=Stereo_Panel.DifferenceMatte
F=User_Interface.FullscreenToggle
G=Channels.RGB_G
SHIFT G=Channels.RGB_HideG
CTRL G=GrayOut.Gray
ALT G=GrayOut.Black
CTRL ALT G=GrayOut.White
SHIFT ALT G=GrayOut.Off
H=Tools.HistogramToggleVisible
CTRL H=Undo.ToggleHistory
SHIFT H=User_Interface.ImageOnlyMode
I=In_Outs.GotoInPoint
SHIFT I=In_Outs.ToggleInPoint
SHIFT ALT I=Timeline.SetClipInPoint
ALT I=In_Outs.SetToCacheArea
CTRL ALT L=Zoom_and_Pan.AutoLayout
ALT L=Stereo_Panel.LeftEyeOnly
ALT M=Playback.MirrorHorizontal
SHIFT M=Playback.MirrorVertical
CTRL M=Playback.MirrorAuto
SHIFT CTRL ALT M=User_Interface.MemoryStatusToggleVisible
M=User_Interface.MetaDataDisplayToggleVisible
O=In_Outs.GotoOutPoint
SHIFT O=In_Outs.ToggleOutPoint
CTRL O=Timeline.Open
ALT O=In_Outs.SetToCacheArea
SHIFT CTRL ALT O=In_Outs.Reset
SHIFT ALT O=Timeline.SetClipOutPoint
P=Property_Window.ToggleVisible
CTRL P=Timeline.SavePreset
SHIFT CTRL P=Python.ToggleOutputWindow
Q once=Zoom_and_Pan.ZoomPlusTL
Q (when released)=Zoom_and_Pan.ZoomMinusTL
R=Channels.RGB_R
SHIFT R=Channels.RGB_HideR
CTRL R=User_Interface.RenderNodeToggleVisible
CTRL ALT R=User_Interface.AssetBrowserToggleVisible
ALT R=Stereo_Panel.RightEyeOnly
S=User_Interface.SettingsToggleVisible
SHIFT S=Stereo_Panel.Activate
CTRL S=Timeline.Save
CTRL ALT S=Timeline.ClipsSplitHere
SHIFT ALT S=Timeline.ClipsSplitAboveHere
ALT S=Stereo_Panel.StereoMode
U=Timeline.UnloadChanged
SHIFT CTRL U=Timeline.UnloadAll
V=Tools.VectorscopeToggleVisible
W=Tools.WaveformToggleVisible
ALT X=Stereo_Panel.ExchangeReels
CTRL Z=Undo.Undo
SHIFT CTRL Z=Undo.Redo
Backspace=Timeline.CancelPreview
!Unknown!=Copy_Grade.ToggleBeforeAfter
Delete=Grading_Interface.RemoveSelectedLayer
ALT Delete=Base_Shader.ResetPanel
SHIFT ALT Delete=Base_Shader.ResetAll)";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(DefaultHotkeys, BindTheTablesChordsToTheirActionsEachOfWhichTheProgramRuns) {
    CKvHotkeyMap map;
    BindDefaultHotkeys(map);
    CKvActionSet actions;
    CKvActionRegistry registry(CKvString("Global Functions"));
    actions.RegisterWith(registry);
    std::string bound;
    for (const auto& entry : map.GetEntries()) {
        const std::string action = entry->GetText().Str();
        bound += entry->GetDisplayText().Str() + (entry->GetKind() == EHotkeyKind::PressOnce ? " once" : "") + "=" +
                 action + "\n";
        EXPECT_NE(registry.Find(entry->GetText()), nullptr) << action << " is bound but no action has that name";
    }
    const std::vector<std::string> want = Lines(kTable), have = Lines(bound);
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "unbound: " << testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "bound beyond the table: " << testing::PrintToString(extra);
}

}  // namespace
