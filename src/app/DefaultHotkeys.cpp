#include "app/DefaultHotkeys.h"

#include <cstdint>

#include "ui/menus/HotkeyMap.h"

namespace {

// Qt's key codes; keypad keys carry the keypad bit.
namespace Key {
constexpr std::int32_t Keypad = 0x20000000;
constexpr std::int32_t Space = 0x20, Return = 0x01000004, Tab = 0x01000001, Backspace = 0x01000003;
constexpr std::int32_t Delete = 0x01000007, Home = 0x01000010, End = 0x01000011, Left = 0x01000012;
constexpr std::int32_t Up = 0x01000013, Right = 0x01000014, Down = 0x01000015, PageUp = 0x01000016;
constexpr std::int32_t PageDown = 0x01000017, ScrollLock = 0x01000026;
constexpr std::int32_t F(int n) {
    return 0x01000030 + n - 1;
}
constexpr std::int32_t Letter(char c) {
    return c;
}
constexpr std::int32_t Pad(char c) {
    return Keypad | c;
}
constexpr std::int32_t BeforeAfter = 0xFF02;  // the key that toggles the before and after view
}  // namespace Key

enum EModifiers : std::uint8_t { None = 0, S = 1, C = 2, A = 4 };

struct SDefault {
    std::int32_t key;
    std::uint8_t modifiers;
    const char* action;
    EHotkeyKind kind = EHotkeyKind::Press;
};

using K = EHotkeyKind;

const SDefault kDefaults[] = {
    {Key::Return, None, "Timeline.CommitPreview"},
    {Key::Return, S, "User_Interface.ChangeColorSelectorMode"},
    {Key::Return, A, "User_Interface.FullscreenToggle"},
    {Key::Return, C, "Timeline.ToggleEditMasterPlayhead"},
    {Key::ScrollLock, None, "User_Interface.ToggleWindowsLocked"},
    {Key::Pad('+'), None, "Zoom_and_Pan.ZoomPlus"},
    {Key::Pad('+'), S, "Zoom_and_Pan.ZoomPlusMainOnly"},
    {Key::Pad('+'), A, "Copy_Grade.After"},
    {Key::Pad('-'), None, "Zoom_and_Pan.ZoomMinus"},
    {Key::Pad('-'), S, "Zoom_and_Pan.ZoomMinusMainOnly"},
    {Key::Pad('-'), A, "Copy_Grade.Before"},
    {Key::Pad('*'), None, "Playback.FPSNextFaster"},
    {Key::Pad('/'), None, "Playback.FPSNextSlower"},
    {Key::Left, None, "Playback.SingleBack"},
    {Key::Left, None, "Playback.Backward", K::HoldStart},
    {Key::Left, None, "Playback.Pause", K::HoldEnd},
    {Key::Left, S, "Zoom_and_Pan.PanLeft"},
    {Key::Left, C, "Timeline.NavigateLeftAndSetInOut"},
    {Key::Left, C | S, "Timeline.NavigateLeft"},
    {Key::Left, C | S | A, "Timeline.ShowTransitionToCurrentClip"},
    {Key::Left, A, "User_Interface.PreviousPreset"},
    {Key::Right, None, "Playback.SingleForward"},
    {Key::Right, None, "Playback.Forward", K::HoldStart},
    {Key::Right, None, "Playback.Pause", K::HoldEnd},
    {Key::Right, S, "Zoom_and_Pan.PanRight"},
    {Key::Right, C, "Timeline.NavigateRightAndSetInOut"},
    {Key::Right, C | S, "Timeline.NavigateRight"},
    {Key::Right, A, "User_Interface.NextPreset"},
    {Key::Up, None, "Playback.Forward"},
    {Key::Up, S, "Zoom_and_Pan.PanUp"},
    {Key::Up, C, "Grading_Interface.SelectLayerAbove"},
    {Key::Up, C | S, "Timeline.NavigateUp"},
    {Key::Up, A, "User_Interface.DeactivatePresetBrowser"},
    {Key::Down, None, "Playback.Backward"},
    {Key::Down, S, "Zoom_and_Pan.PanDown"},
    {Key::Down, C, "Grading_Interface.SelectLayerBellow"},
    {Key::Down, C | S, "Timeline.NavigateDown"},
    {Key::Down, A, "User_Interface.ActivatePresetBrowser"},
    {Key::Home, None, "In_Outs.GotoInPoint"},
    {Key::Home, S, "Zoom_and_Pan.PanReset"},
    {Key::Home, C, "Zoom_and_Pan.ZoomToFit"},
    {Key::Home, C | S, "Zoom_and_Pan.ZoomTo100"},
    {Key::Home, A, "Zoom_and_Pan.MatchChannelSizes"},
    {Key::End, None, "In_Outs.GotoOutPoint"},
    {Key::Space, None, "Playback.PlayPause"},
    {Key::Space, C, "In_Outs.SetToSelectedClip"},
    {Key::Space, S, "Playback.ReverseDirection"},
    {Key::PageUp, None, "Playback.FPSIncrease"},
    {Key::PageDown, None, "Playback.FPSDecrease"},
    {Key::Tab, C, "User_Interface.SDIMouseToggle"},
    {Key::Pad('0'), None, "Playback.DisableGrading", K::PressOnce},
    {Key::Pad('0'), None, "Playback.EnableGrading", K::Release},
    {Key::Pad('0'), C, "Timeline.MasterToCenter"},
    {Key::Pad('0'), A, "Timeline.MoveMasterToSelected"},
    {Key::Pad('.'), None, "Playback.DisableGradingPanel", K::PressOnce},
    {Key::Pad('.'), None, "Playback.EnableGradingPanel", K::Release},
    {Key::Pad('.'), C, "Playback.DisableStereoGeometry", K::PressOnce},
    {Key::Pad('.'), C, "Playback.EnableStereoGeometry", K::Release},
    {Key::Pad('1'), None, "Copy_Grade.Copy_1"},
    {Key::Pad('2'), None, "Copy_Grade.Copy_2"},
    {Key::Pad('3'), None, "Copy_Grade.Copy_3"},
    {Key::Pad('4'), None, "Copy_Grade.Copy_4"},
    {Key::Pad('5'), None, "Copy_Grade.Copy_5"},
    {Key::Pad('6'), None, "Copy_Grade.Copy_6"},
    {Key::Pad('7'), None, "Copy_Grade.Copy_7"},
    {Key::Pad('8'), None, "Copy_Grade.Copy_8"},
    {Key::Pad('9'), None, "Copy_Grade.Copy_9"},
    {Key::F(1), None, "Help.Contents"},
    {Key::F(2), None, "Timeline.BookmarkNext"},
    {Key::F(2), S, "Timeline.BookmarkPrevious"},
    {Key::F(2), C, "Timeline.BookmarkToggleHere"},
    {Key::F(2), A, "Timeline.BookmarkToSequenceStarts"},
    {Key::F(4), None, "Undo.SaveReference"},
    {Key::F(4), S, "Undo.PrevReference"},
    {Key::F(4), C, "Undo.NextReference"},
    {Key::F(5), None, "Timeline.UnloadChanged"},
    {Key::F(5), C | S, "Timeline.UnloadAll"},
    {Key::F(6), None, "Playback.LoopMode"},
    {Key::F(9), None, "Split.CycleMode"},
    {Key::F(10), None, "Split.CycleOrientation"},
    {Key::F(11), None, "Split.FlipChannels"},
    {Key::F(11), S, "Split.CycleConfigurations"},
    {Key::F(12), C, "TangentDevices.ResetStates"},
    {Key::F(12), A, "TangentDevices.ReconnectPanels"},
    {Key::Letter('A'), None, "Channels.RGB_A"},
    {Key::Letter('A'), S, "Channels.RGB_AQuick"},
    {Key::Letter('A'), C, "Channels.RGB_AQuickInv"},
    {Key::Letter('A'), C | S | A, "Annotation_Editor.DeleteAnnotations"},
    {Key::Letter('B'), None, "Channels.RGB_B"},
    {Key::Letter('B'), S, "Channels.RGB_HideB"},
    {Key::Letter('C'), None, "Copy_Grade.BelowMouse"},
    {Key::Letter('D'), None, "User_Interface.DesktopToggleVisible"},
    {Key::Letter('D'), S, "Timeline.ToggleDissolveDirection"},
    {Key::Letter('D'), C | S | A, "User_Interface.ToggleDualDVI"},
    {Key::Letter('D'), A, "Playback.ToggleSideBySideStereo"},
    {Key::Letter('D'), C | A, "Stereo_Panel.DifferenceMatte"},
    {Key::Letter('F'), None, "User_Interface.FullscreenToggle"},
    {Key::Letter('G'), None, "Channels.RGB_G"},
    {Key::Letter('G'), S, "Channels.RGB_HideG"},
    {Key::Letter('G'), C, "GrayOut.Gray"},
    {Key::Letter('G'), A, "GrayOut.Black"},
    {Key::Letter('G'), C | A, "GrayOut.White"},
    {Key::Letter('G'), S | A, "GrayOut.Off"},
    {Key::Letter('H'), None, "Tools.HistogramToggleVisible"},
    {Key::Letter('H'), C, "Undo.ToggleHistory"},
    {Key::Letter('H'), S, "User_Interface.ImageOnlyMode"},
    {Key::Letter('I'), None, "In_Outs.GotoInPoint"},
    {Key::Letter('I'), S, "In_Outs.ToggleInPoint"},
    {Key::Letter('I'), S | A, "Timeline.SetClipInPoint"},
    {Key::Letter('I'), A, "In_Outs.SetToCacheArea"},
    {Key::Letter('L'), C | A, "Zoom_and_Pan.AutoLayout"},
    {Key::Letter('L'), A, "Stereo_Panel.LeftEyeOnly"},
    {Key::Letter('M'), A, "Playback.MirrorHorizontal"},
    {Key::Letter('M'), S, "Playback.MirrorVertical"},
    {Key::Letter('M'), C, "Playback.MirrorAuto"},
    {Key::Letter('M'), C | S | A, "User_Interface.MemoryStatusToggleVisible"},
    {Key::Letter('M'), None, "User_Interface.MetaDataDisplayToggleVisible"},
    {Key::Letter('O'), None, "In_Outs.GotoOutPoint"},
    {Key::Letter('O'), S, "In_Outs.ToggleOutPoint"},
    {Key::Letter('O'), C, "Timeline.Open"},
    {Key::Letter('O'), A, "In_Outs.SetToCacheArea"},
    {Key::Letter('O'), C | S | A, "In_Outs.Reset"},
    {Key::Letter('O'), S | A, "Timeline.SetClipOutPoint"},
    {Key::Letter('P'), None, "Property_Window.ToggleVisible"},
    {Key::Letter('P'), C, "Timeline.SavePreset"},
    {Key::Letter('P'), C | S, "Python.ToggleOutputWindow"},
    {Key::Letter('Q'), None, "Zoom_and_Pan.ZoomPlusTL", K::PressOnce},
    {Key::Letter('Q'), None, "Zoom_and_Pan.ZoomMinusTL", K::Release},
    {Key::Letter('R'), None, "Channels.RGB_R"},
    {Key::Letter('R'), S, "Channels.RGB_HideR"},
    {Key::Letter('R'), C, "User_Interface.RenderNodeToggleVisible"},
    {Key::Letter('R'), C | A, "User_Interface.AssetBrowserToggleVisible"},
    {Key::Letter('R'), A, "Stereo_Panel.RightEyeOnly"},
    {Key::Letter('S'), None, "User_Interface.SettingsToggleVisible"},
    {Key::Letter('S'), S, "Stereo_Panel.Activate"},
    {Key::Letter('S'), C, "Timeline.Save"},
    {Key::Letter('S'), C | A, "Timeline.ClipsSplitHere"},
    {Key::Letter('S'), S | A, "Timeline.ClipsSplitAboveHere"},
    {Key::Letter('S'), A, "Stereo_Panel.StereoMode"},
    {Key::Letter('U'), None, "Timeline.UnloadChanged"},
    {Key::Letter('U'), C | S, "Timeline.UnloadAll"},
    {Key::Letter('V'), None, "Tools.VectorscopeToggleVisible"},
    {Key::Letter('W'), None, "Tools.WaveformToggleVisible"},
    {Key::Letter('X'), A, "Stereo_Panel.ExchangeReels"},
    {Key::Letter('Z'), C, "Undo.Undo"},
    {Key::Letter('Z'), C | S, "Undo.Redo"},
    {Key::Backspace, None, "Timeline.CancelPreview"},
    {Key::BeforeAfter, None, "Copy_Grade.ToggleBeforeAfter"},
    {Key::Delete, None, "Grading_Interface.RemoveSelectedLayer"},
    {Key::Delete, A, "Base_Shader.ResetPanel"},
    {Key::Delete, S | A, "Base_Shader.ResetAll"},
};

}  // namespace

void BindDefaultHotkeys(CKvHotkeyMap& map) {
    for (const SDefault& binding : kDefaults) {
        map.Bind(CKvString(binding.action), binding.key, (binding.modifiers & S) != 0, (binding.modifiers & C) != 0,
                 (binding.modifiers & A) != 0, binding.kind);
    }
}
