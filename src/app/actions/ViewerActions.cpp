// The viewer's zoom and pan, its split screen and its stereo view modes.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "app/actions/ActionRows.h"
#include "app/actions/ActionSet.h"
#include "app/actions/HandlerShapes.h"
#include "app/framing/FramingPanel.h"
#include "app/toolbar/ZoomFactorList.h"
#include "composition/ScreenLayout.h"
#include "core/CommandMessage.h"
#include "core/Environment.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "raster/ChannelView.h"
#include "ui/widgets/DropDown.h"

namespace {

using N = EKvActionNeed;

constexpr SKvActionEntry kRows[] = {
    KV_ACTION("Zoom_and_Pan", "PanLeft", "PanLeft", "Pan Left", "Pans the image to the left.", N::None),
    KV_ACTION("Zoom_and_Pan", "PanRight", "PanRight", "Pan Right", "Pans the image to the right.", N::None),
    KV_ACTION("Zoom_and_Pan", "PanUp", "PanUp", "Pan Up", "Pans the image up.", N::None),
    KV_ACTION("Zoom_and_Pan", "PanDown", "PanDown", "Pan Down", "Pans the image down.", N::None),
    KV_ACTION("Zoom_and_Pan", "ZoomPlus", "IncreaseZoom", "Increase Zoom", "Increases the zoom level.", N::None),
    KV_ACTION("Zoom_and_Pan", "ZoomMinus", "DecreaseZoom", "Decrease Zoom", "Decreases the zoom level.", N::None),
    KV_ACTION_KEYS("Zoom_and_Pan", "ZoomPlusTL", "IncreaseTimelineZoom/Title", "Increase Timeline Zoom",
                   "IncreaseTimelineZoom", "Increases the zoom factor of the timeline.", N::TimelineEditor),
    KV_ACTION("Zoom_and_Pan", "ZoomMinusTL", "DecreaseTimelineZoom", "Decrease Timeline Zoom",
              "Decreases the zoom factor of the timeline.", N::TimelineEditor),
    KV_ACTION("Zoom_and_Pan", "ZoomPlusMainOnly", "IncreaseMainWindowZoom", "Increase Main Window Zoom",
              "Increases the main window zoom level (whether or not the zoom window is active).", N::None),
    KV_ACTION("Zoom_and_Pan", "ZoomMinusMainOnly", "DecreaseMainWindowZoom", "Decrease Main Window Zoom",
              "Decreases the main window zoom level (whether or not the zoom window is active).", N::None),
    KV_ACTION("Zoom_and_Pan", "PanReset", "ResetPan", "Reset Pan", "Resets the current image position to 0/0.",
              N::None),
    KV_ACTION("Zoom_and_Pan", "ZoomToFit", "ZoomToFit", "Zoom to Fit",
              "Adjusts the zoom level so the entire image fits on screen.", N::None),
    KV_ACTION("Zoom_and_Pan", "ZoomTo100", "ZoomTo100", "Zoom to 100%", "Adjusts the zoom level to 100%.", N::None),
    KV_ACTION("Zoom_and_Pan", "MatchChannelSizes", "ToggleMatchChannelSize", "Toggle Match Channel Sizes",
              "Makes all channels the same size while preserving their aspect ratio.", N::None),
    KV_ACTION("Zoom_and_Pan", "AutoLayout", "RestoreAutoScreenLayout", "Restore Automatic Screen Layout",
              "Restores the automatic screen layout, undoing any manual changes.", N::None),
    KV_ACTION("Split", "CycleMode", "ChangeSplit", "Change Split", "Changes the current split mode.", N::None),
    KV_ACTION("Split", "CycleOrientation", "ChangeSplitOrientation", "Change Split Orientation",
              "Changes the orientation (vertical/horizontal) of the current split mode.", N::None),
    KV_ACTION_KEYS("Split", "FlipChannels", "FlipSplitChannels", "Flip Split Channels", "FlipSplitChannel",
                   "Flips the channels in the current split configuration.", N::None),
    KV_ACTION("Split", "CycleConfigurations", "CycleSplitConfiguration", "Cycle Split Configurations",
              "Toggles between the normal and the secondary split configuration.", N::None),
    KV_ACTION("Channels", "RGB_A", "ShowAlpha", "Show Alpha", "Shows the alpha channel of an image.", N::None),
    KV_ACTION("Channels", "RGB_AQuick", "QuickAlpha", "Quick Alpha", "Shows the alpha channel in quick alpha mode.",
              N::None),
    KV_ACTION("Channels", "RGB_AQuickInv", "QuickAlphaInverted", "Quick Alpha (inverted)",
              "Shows the alpha channel in inverted quick alpha mode.", N::None),
    KV_ACTION("Channels", "RGB_R", "ShowRedChannel", "Show Red Channel",
              "Shows the red channel of the image in grayscale.", N::None),
    KV_ACTION("Channels", "RGB_HideR", "HideRedChannel", "Hide Red Channel", "Hides the red channel of the image.",
              N::None),
    KV_ACTION("Channels", "RGB_G", "ShowGreenChannel", "Show Green Channel", "Shows the green channel of the image.",
              N::None),
    KV_ACTION("Channels", "RGB_HideG", "HideGreenChannel", "Hide Green Channel",
              "Hides the green channel of the image.", N::None),
    KV_ACTION("Channels", "RGB_B", "ShowBlueChannel", "Show Blue Channel", "Shows the blue channel of the image.",
              N::None),
    KV_ACTION("Channels", "RGB_HideB", "HideBlueChannel", "Hide Blue Channel", "Hides the blue channel of the image.",
              N::None),
    KV_ACTION("Channels", "HLS_L", "ShowLightnessChannel", "Show Lightness Channel",
              "Shows the HLS lightness (L) channel of the image.", N::None),
    KV_ACTION("Stereo_Panel", "Activate", "ActivateStereoPanel", "Activate Stereo Panel", "Activates the stereo panel.",
              N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ActivateTab", "ActivateStereoPanelTab", "Activate Specified Stereo Panel Tab",
              "Activates a tab of the stereo panel, specified by the parameter.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "StereoMode", "ActivateStereoMode", "Activate Stereo Mode",
              "Activates the stereo mode as set in the settings.", N::None),
    KV_ACTION("Stereo_Panel", "LeftEyeOnly", "ShowOnlyLeftEye", "Show Only the Left Eye",
              "Shows only the left eye image.", N::None),
    KV_ACTION("Stereo_Panel", "RightEyeOnly", "ShowOnlyRightEye", "Show Only the Right Eye",
              "Shows only the right eye image.", N::None),
    KV_ACTION("Stereo_Panel", "DifferenceMatte", "ActivateDifferenceMate", "Activate Difference Matte Stereo Mode",
              "Activates the difference matte stereo display mode.", N::None),
    KV_ACTION("Stereo_Panel", "SideBySide", "ActivateSideBySide", "Activate Side by Side Stereo Mode",
              "Activates the side by side stereo display mode.", N::None),
    KV_ACTION("Stereo_Panel", "Blend", "Activate50Blend", "Activate 50% Blend Stereo Mode",
              "Activates the 50% blend stereo display mode.", N::None),
    KV_ACTION("Stereo_Panel", "CycleModes", "CycleDisplayMode", "Cycle Display Modes",
              "Cycles the special display modes available in the stereo panel.", N::None),
    KV_ACTION("Stereo_Panel", "StereoOff", "DeactivateStereoMode", "Deactivate Stereo Mode",
              "Deactivates stereo mode and returns to the last active special display mode.", N::None),
    KV_ACTION("Stereo_Panel", "ReelInteraxial", "ReelInteraxialShift", "Reel Interaxial Shift",
              "Adjusts the interaxial shift in the Reel Setup section of the stereo panel by the specified amount.",
              N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ResetReelInteraxial", "ResetReelInteraxialShift", "Reset Reel Interaxial Shift",
              "Resets the interaxial shift in the Reel Setup section of the stereo panel.", N::StereoPanel),
    KV_ACTION_KEYS("Stereo_Panel", "ReelRotation", "ReelRoration", "Reel Rotation", "ReelRotation",
                   "Adjusts the rotation angle in the Reel Setup section of the stereo panel by the specified amount.",
                   N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ResetReelRotation", "ResetReelRotation", "Reset Reel Rotation",
              "Resets the rotation angle in the Reel Setup section of the stereo panel.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ReelVerticalShift", "ReelVerticalShift", "Reel Vertical Shift",
              "Adjusts vertical shift in the Reel Setup section of the stereo panel by the specified amount.",
              N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ResetReelVerticalShift", "ResetReelVerticalShift", "Reset Reel Vertical Shift",
              "Resets the vertical shift in the Reel Setup section of the stereo panel.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ReelScale", "ReelRelativeScale", "Reel Relative Scale",
              "Adjusts the relative scale in the Reel Setup section of the stereo panel by the specified amount.",
              N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ResetReelScale", "ResetReelRelativeScale", "Reset Reel Relative Scale",
              "Resets the relative scale in the Reel Setup section of the stereo panel.", N::StereoPanel),
    KV_ACTION_KEYS("Stereo_Panel", "ReelMirrorH", "MirroReelHorizontally", "Mirror Reel Horizontally",
                   "MirrorReelHorizontally", "Mirrors the left or right (based on parameter) reel horizontally.",
                   N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ReelMirrorV", "MirrorReelVertically", "Mirror Reel Vertically",
              "Mirrors the left or right (based on parameter) reel vertically.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ExchangeReels", "ExchangeLeftAndRightReels", "Exchange Left and Right Reels",
              "Exchanges the left and right reels so that left becomes right and vice versa.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ReelOffsetL", "OffsetLeftEyeReel", "Offset Left Eye Reel",
              "Offsets the left eye reel by the specified number of frames.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ResetReelOffsetL", "ResetLeftEyeReelOffset", "Reset Left Eye Reel Offset",
              "Resets the left eye reel offset.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ReelOffsetR", "OffsetRightEyeReel", "Offset Right Eye Reel",
              "Offsets the right eye reel by the specified number of frames.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ResetReelOffsetR", "ResetRightEyeReelOffset", "Reset Right Eye Reel Offset",
              "Resets the right eye reel offset.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "CycleSingleFrameStereo", "CycleSingleFrameStereoMode", "Cycle Single Frame Stereo Mode",
              "Cycles the available single frame stereo modes for the current reel (not available for dual-channel "
              "stereo footage).",
              N::StereoPanel),
    KV_ACTION(
        "Stereo_Panel", "SingleFrameSplit", "SingleFrameSplitPoint", "Single Frame Split Point",
        "Adjusts the single frame split point in the Reel Setup section of the stereo panel by the specified amount.",
        N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ResetSingleFrameSplit", "ResetSingleFrameSplit", "Reset Single Frame Split Point",
              "Resets the single frame split point in the Reel Setup section of the stereo panel.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "AdjustInteraxial", "AdjustInteraxialShift", "Adjust Interaxial Shift",
              "Adjusts the interaxial shift by the specified amount.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ResetAdjustInteraxial", "ResetInteraxialShift", "Reset Interaxial Shift Adjustment",
              "Resets the interaxial shift adjustment.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "FloatingWindow", "ModifyFloatingWindow", "Modify Floating Window Parameter",
              "Modifies one of the floating window parameters based on its index and an offset value.", N::StereoPanel),
    KV_ACTION("Stereo_Panel", "ResetFloatingWindow", "ResetFloatingWindow", "Reset Floating Window Parameter",
              "Resets one of the floating window parameters based on its index.", N::StereoPanel),
};

using Context = SKvActionContext;
using Message = CKvCommandMessage;

// The viewer's zoom steps, from the zoom-steps preset file, read once on first use.
[[nodiscard]] const CKvZoomFactorList& ZoomSteps() {
    static const CKvZoomFactorList steps(CKvEnvironment::Instance().GetPresetFile(CKvEnvironment::EPreset::ZoomSteps));
    return steps;
}

[[nodiscard]] double ZoomIn(double zoom) {
    return ZoomSteps().NextZoomFactor(zoom);
}

[[nodiscard]] double ZoomOut(double zoom) {
    return ZoomSteps().PreviousZoomFactor(zoom);
}

/// A zoom the colourist asked for: the display takes the next picture as its new zoom reference, or a dynamic zoom
/// would hold the picture at the size it had before.
void ZoomTo(Context& context, double zoom, std::int64_t pan) {
    context.engine->SetViewZoom(zoom, pan);
    if (context.display != nullptr) context.display->ResetZoom();
}

/// A handler that zooms to what `Zoom` gives for the present zoom, keeping the pan.
template <auto Zoom>
void StepZoom(Context& context, const Message&) {
    if (context.engine != nullptr) ZoomTo(context, Zoom(context.engine->GetViewZoom()), context.engine->GetViewPan());
}

}  // namespace

// The pan offset travels as one 64-bit value: x in the low 32 bits, y in the high ones.
std::int64_t PackViewPan(std::int32_t x, std::int32_t y) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) |
                                     static_cast<std::uint32_t>(x));
}

void UnpackViewPan(std::int64_t pan, std::int32_t& x, std::int32_t& y) {
    x = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(pan) & 0xFFFFFFFFu));
    y = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(pan) >> 32));
}

namespace {

/// Moves the pan by (dx, dy) steps of the parameter's size, 10 pixels when it gives none.
void Pan(Context& context, const Message& message, int dx, int dy) {
    if (context.engine == nullptr) return;
    CKvPlaybackEngine& engine = *context.engine;
    std::int32_t step = message.GetParameterInt();
    if (step <= 0) step = 10;
    std::int32_t x = 0, y = 0;
    UnpackViewPan(engine.GetViewPan(), x, y);
    const auto moved = [step](std::int32_t value, int direction) {
        const std::int64_t result = std::int64_t(value) + std::int64_t(direction) * step;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(result, INT32_MIN, INT32_MAX));
    };
    engine.SetViewZoom(engine.GetViewZoom(), PackViewPan(moved(x, dx), moved(y, dy)));
}

template <typename Body>
void WithLayout(Context& context, Body body) {
    if (context.engine == nullptr) return;
    body(context.engine->GetScreenLayout());
    context.engine->ApplyScreenLayout();
}

void CycleStereoModes(CKvPlaybackEngine& engine) {
    switch (engine.GetStereoViewMode()) {
        case 0:
        case 3:
            engine.SetStereoDifferenceMatte();
            break;
        case 2:
            engine.SetStereoSideBySide();
            break;
        default:
            engine.SetStereoBlend();
            break;
    }
}

/// Shows one channel view, or the normal view again when it already shows it; the channel drop-down of the
/// timeline Setup page shows the view chosen.
template <EChannelView View>
void ShowChannels(Context& context, const Message&) {
    if (context.display == nullptr) return;
    constexpr auto mode = static_cast<std::int32_t>(View);
    const std::int32_t shown =
        context.display->GetChannelView() == mode ? static_cast<std::int32_t>(EChannelView::Normal) : mode;
    context.display->SetChannelView(shown);
    if (context.framing != nullptr) (void)context.framing->GetViewModes().SelectByData(std::uintptr_t(shown), false);
    if (context.engine != nullptr) context.engine->SetDirty();
}

/// Fits the drawn picture into `area`, centred; nothing while nothing is drawn.
void FitInto(Context& context, const CKvRect& area) {
    if (context.engine == nullptr || !context.pictureBounds) return;
    const CKvRect bounds = context.pictureBounds();
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return;
    const double heightRatio = double(area.bottom - area.top) / double(bounds.bottom - bounds.top);
    const double widthRatio = double(area.right - area.left) / double(bounds.right - bounds.left);
    context.engine->SetViewZoom(context.engine->GetViewZoom() * std::min(heightRatio, widthRatio), 0);
}

/// The room that the panels leave for the picture, or the whole window.
CKvRect PictureArea(const CKvDisplayBlitter& display) {
    if (const IKvPictureArea* area = display.GetPictureArea(); area && area->IsPictureAreaVisible()) {
        return area->GetPictureAreaRect();
    }
    return display.GetViewRect(false);
}

void ZoomToFit(Context& context, const Message&) {
    if (context.display == nullptr) return;
    FitInto(context, PictureArea(*context.display));
    context.display->ResetZoom();
}

void ToggleImageOnly(Context& context, const Message& message) {
    context.imageOnly = !context.imageOnly;
    if (context.execute) {
        context.execute(context.imageOnly ? "User_Interface.HidePanels" : "User_Interface.ShowPanels", message);
    }
    // The picture takes the room of the hidden panels.
    if (context.display != nullptr) context.display->SetGuiShown(!context.imageOnly);
    if (context.engine == nullptr) return;
    CKvPlaybackEngine& engine = *context.engine;
    if (context.imageOnly) {
        context.savedZoom = engine.GetViewZoom();
        context.savedPan = engine.GetViewPan();
        // Fitted to the whole window, the room the hidden panels leave, not to the picture area they framed.
        if (context.display != nullptr) FitInto(context, context.display->GetViewRect(false));
        engine.SetViewZoom(engine.GetViewZoom(), 0);
    } else {
        engine.SetViewZoom(context.savedZoom, context.savedPan);
    }
}

/// A handler that runs `Edit` on the screen layout, as `WithLayout` does.
template <auto Edit>
void OnLayout(Context& context, const Message&) {
    WithLayout(context, Edit);
}

constexpr SKvActionHandlerEntry kHandlers[] = {
    {"Zoom_and_Pan.ZoomPlus", StepZoom<ZoomIn>},
    {"Zoom_and_Pan.ZoomPlusMainOnly", StepZoom<ZoomIn>},
    {"Zoom_and_Pan.ZoomMinus", StepZoom<ZoomOut>},
    {"Zoom_and_Pan.ZoomMinusMainOnly", StepZoom<ZoomOut>},
    {"Zoom_and_Pan.PanLeft", [](Context& c, const Message& m) { Pan(c, m, -1, 0); }},
    {"Zoom_and_Pan.PanRight", [](Context& c, const Message& m) { Pan(c, m, 1, 0); }},
    {"Zoom_and_Pan.PanUp", [](Context& c, const Message& m) { Pan(c, m, 0, 1); }},
    {"Zoom_and_Pan.PanDown", [](Context& c, const Message& m) { Pan(c, m, 0, -1); }},
    {"Zoom_and_Pan.PanReset", KvOnEngine<[](auto& e, auto&, auto&) { e.SetViewZoom(e.GetViewZoom(), 0); }>},
    {"Zoom_and_Pan.ZoomTo100", KvOnEngine<[](auto&, auto& c, auto&) { ZoomTo(c, 1.0, 0); }>},
    {"Zoom_and_Pan.MatchChannelSizes", OnLayout<[](CKvScreenLayout& l) { l.SetMatchChannels(!l.GetMatchChannels()); }>},
    {"Zoom_and_Pan.AutoLayout", OnLayout<[](CKvScreenLayout& l) { l.SetAuto(true); }>},
    {"Zoom_and_Pan.ZoomToFit", ZoomToFit},
    {"User_Interface.ImageOnlyMode", ToggleImageOnly},
    {"Split.CycleMode", OnLayout<[](CKvScreenLayout& l) {
         l.SetSplit(l.GetSplit() == CKvScreenLayout::ESplit::None ? CKvScreenLayout::ESplit::Wipe
                                                                  : CKvScreenLayout::ESplit::None);
     }>},
    {"Split.CycleOrientation", OnLayout<[](CKvScreenLayout& l) { l.SetVertical(!l.IsVertical()); }>},
    {"Split.FlipChannels", OnLayout<[](CKvScreenLayout& l) { l.SwapCells(); }>},
    {"Split.CycleConfigurations", KvOnEngine<[](auto& e, auto&, auto&) { e.CycleScreenLayouts(); }>},
    {"Channels.RGB_A", ShowChannels<EChannelView::Alpha>},
    {"Channels.RGB_AQuick", ShowChannels<EChannelView::AlphaOverlay>},
    {"Channels.RGB_AQuickInv", ShowChannels<EChannelView::InvertedAlphaOverlay>},
    {"Channels.RGB_R", ShowChannels<EChannelView::Red>},
    {"Channels.RGB_HideR", ShowChannels<EChannelView::RedHidden>},
    {"Channels.RGB_G", ShowChannels<EChannelView::Green>},
    {"Channels.RGB_HideG", ShowChannels<EChannelView::GreenHidden>},
    {"Channels.RGB_B", ShowChannels<EChannelView::Blue>},
    {"Channels.RGB_HideB", ShowChannels<EChannelView::BlueHidden>},
    {"Channels.HLS_L", ShowChannels<EChannelView::HlsLightness>},
    {"Stereo_Panel.StereoMode", KvOnEngine<[](auto& e, auto&, auto&) { e.SetStereoModeNormal(); }>},
    {"Stereo_Panel.LeftEyeOnly", KvOnEngine<[](auto& e, auto&, auto&) { e.SetStereoLeftEyeOnly(); }>},
    {"Stereo_Panel.RightEyeOnly", KvOnEngine<[](auto& e, auto&, auto&) { e.SetStereoRightEyeOnly(); }>},
    {"Stereo_Panel.DifferenceMatte", KvOnEngine<[](auto& e, auto&, auto&) { e.SetStereoDifferenceMatte(); }>},
    {"Stereo_Panel.SideBySide", KvOnEngine<[](auto& e, auto&, auto&) { e.SetStereoSideBySide(); }>},
    {"Stereo_Panel.Blend", KvOnEngine<[](auto& e, auto&, auto&) { e.SetStereoBlend(); }>},
    // Stereo off returns to the normal view: the single-view mode that it would restore is never configured.
    {"Stereo_Panel.StereoOff", KvOnEngine<[](auto& e, auto&, auto&) { e.SetStereoModeNormal(); }>},
    {"Stereo_Panel.CycleModes", KvOnEngine<[](auto& e, auto&, auto&) { CycleStereoModes(e); }>},
};

}  // namespace

std::span<const SKvActionHandlerEntry> ViewerActionHandlers() {
    return kHandlers;
}

std::span<const SKvActionEntry> ViewerActionRows() {
    return kRows;
}
