// The Stereo_Panel actions that work on the Stereo 3D tab of the grading panel: showing it and its pages, and the
// reel set-up, geometry, parallax and floating-window entries that control panels drive. The display modes of the
// same category are the player's (ViewerActions.cpp).

#include <cstdint>

#include "app/actions/ActionSet.h"
#include "app/actions/HandlerShapes.h"
#include "core/CommandMessage.h"
#include "core/ParameterSet.h"
#include "panels/editors/StereoPanel.h"
#include "panels/grading/GradingPanelFrame.h"

namespace {

using Context = SKvActionContext;
using Message = CKvCommandMessage;

/// The stereo panel while both the grading panel and it are shown; null otherwise, and the action does nothing.
CKvStereoPanel* ShownStereoPanel(const Context& context) {
    CKvGradingPanelFrame* frame = context.gradingPanel;
    if (frame == nullptr || !frame->IsShown()) return nullptr;
    auto* panel = dynamic_cast<CKvStereoPanel*>(frame->GetEditor(EKvGradingTab::Stereo));
    return panel != nullptr && panel->IsShown() ? panel : nullptr;
}

/// A handler that runs `Body(panel, message)` on the shown stereo panel.
template <auto Body>
void OnStereo(Context& context, const Message& message) {
    if (CKvStereoPanel* panel = ShownStereoPanel(context)) Body(*panel, message);
}

void Activate(Context& context, const Message&) {
    CKvGradingPanelFrame* frame = context.gradingPanel;
    const auto stereo = static_cast<std::uint32_t>(EKvGradingTab::Stereo);
    if (context.imageOnly || frame == nullptr || !frame->IsEditorAvailable(stereo)) return;
    if (!frame->IsVisible()) frame->SetVisible(true);
    frame->ShowEditor(EKvGradingTab::Stereo);
}

/// The eye of the mirror actions: any number but 0 is the right one.
bool RightEye(const Message& message) {
    return message.GetParameterUInt() != 0;
}

/// An adjustment whose amount does not parse does nothing.
template <auto Adjust>
void Adjusting(CKvStereoPanel& panel, const Message& message) {
    double delta = 0;
    if (message.GetParameter().ToDouble(delta)) Adjust(panel, delta);
}

template <std::int32_t Kind>
constexpr KvActionHandler KvAdjustReel =
    OnStereo<Adjusting<[](CKvStereoPanel& p, double delta) { p.AdjustReelFromControlPanel(Kind, delta); }>>;

template <std::int32_t Kind>
constexpr KvActionHandler KvResetReel = OnStereo<[](CKvStereoPanel& p, const Message&) { p.ResetReelParameter(Kind); }>;

/// "ID" (the corner) and "Offset", both required.
void EditFloatingWindow(CKvStereoPanel& panel, const Message& message) {
    const CKvParameterSet* entries = message.GetParameterSet();
    const CKvProperty* id = entries != nullptr ? entries->Find(CKvString("ID")) : nullptr;
    const CKvProperty* offset = entries != nullptr ? entries->Find(CKvString("Offset")) : nullptr;
    if (id == nullptr || offset == nullptr) return;
    std::uint32_t corner = 0;
    double delta = 0;
    if (!id->GetString().ToUInt(corner)) corner = 0;
    if (!offset->GetString().ToDouble(delta)) delta = 0;
    panel.EditFloatingWindowFromControlPanel(corner, delta);
}

constexpr SKvActionHandlerEntry kHandlers[] = {
    {"Stereo_Panel.Activate", Activate},
    {"Stereo_Panel.ActivateTab", OnStereo<[](auto& p, auto& m) { p.ActivateTab(m.GetParameter()); }>},
    {"Stereo_Panel.ExchangeReels", OnStereo<[](auto& p, auto&) { p.ExchangeReels(); }>},
    {"Stereo_Panel.CycleSingleFrameStereo", OnStereo<[](auto& p, auto&) { p.CycleSingleFrameStereo(); }>},
    {"Stereo_Panel.ReelOffsetL", OnStereo<[](auto& p, auto& m) { p.OffsetReel(false, m.GetParameterInt()); }>},
    {"Stereo_Panel.ReelOffsetR", OnStereo<[](auto& p, auto& m) { p.OffsetReel(true, m.GetParameterInt()); }>},
    {"Stereo_Panel.ResetReelOffsetL", OnStereo<[](auto& p, auto&) { p.ResetReelOffset(false); }>},
    {"Stereo_Panel.ResetReelOffsetR", OnStereo<[](auto& p, auto&) { p.ResetReelOffset(true); }>},
    {"Stereo_Panel.ReelMirrorH", OnStereo<[](auto& p, auto& m) { p.MirrorReel(RightEye(m), false); }>},
    {"Stereo_Panel.ReelMirrorV", OnStereo<[](auto& p, auto& m) { p.MirrorReel(RightEye(m), true); }>},
    {"Stereo_Panel.ReelInteraxial", KvAdjustReel<1>},
    {"Stereo_Panel.ReelRotation", KvAdjustReel<2>},
    {"Stereo_Panel.ReelVerticalShift", KvAdjustReel<3>},
    {"Stereo_Panel.ReelScale", KvAdjustReel<4>},
    {"Stereo_Panel.SingleFrameSplit", KvAdjustReel<5>},
    {"Stereo_Panel.ResetReelInteraxial", KvResetReel<1>},
    {"Stereo_Panel.ResetReelRotation", KvResetReel<2>},
    {"Stereo_Panel.ResetReelVerticalShift", KvResetReel<3>},
    {"Stereo_Panel.ResetReelScale", KvResetReel<4>},
    {"Stereo_Panel.ResetSingleFrameSplit", KvResetReel<5>},
    {"Stereo_Panel.AdjustInteraxial",
     OnStereo<Adjusting<[](CKvStereoPanel& p, double delta) { p.EditParallaxFromControlPanel(delta); }>>},
    {"Stereo_Panel.ResetAdjustInteraxial", OnStereo<[](auto& p, auto&) { p.ResetParallaxFromControlPanel(); }>},
    {"Stereo_Panel.FloatingWindow", OnStereo<EditFloatingWindow>},
    {"Stereo_Panel.ResetFloatingWindow",
     OnStereo<[](auto& p, auto& m) { p.ResetFloatingWindowFromControlPanel(m.GetParameterUInt()); }>},
};

}  // namespace

std::span<const SKvActionHandlerEntry> StereoPanelActionHandlers() {
    return kHandlers;
}
