#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/actions/ActionContext.h"
#include "app/actions/CatalogueAction.h"
#include "app/actions/ScrubJogController.h"

class CKvActionRegistry;
class CKvMetadata;

/// The application's 307 catalogue actions, each with the handler of its name, working on one context. The
/// set owns the actions; a registry that they are registered with borrows them and must not outlive the set.
class CKvActionSet {
public:
    CKvActionSet();
    CKvActionSet(const CKvActionSet&) = delete;
    CKvActionSet& operator=(const CKvActionSet&) = delete;

    ~CKvActionSet();

    /// Makes the player known to the actions, with the scrub and jog controller on it (its sensitivity and
    /// filter size from the settings, when there are settings). The player outlives the set. Null detaches.
    void AttachPlayer(CKvPlaybackEngine* engine, CKvScrubJogController::Post post);
    [[nodiscard]] CKvScrubJogController* GetScrubJogController() const { return m_scrub.get(); }

    /// Registers every action, in catalogue order.
    void RegisterWith(CKvActionRegistry& registry);
    /// Gives the action of that name (without regard to case) another body; false when there is no such action.
    bool SetBody(const CKvString& qualifiedName, CKvCatalogueAction::Body body);

    /// Before a command runs: a delayed "Playback." or "In_Outs" message starts the player's next run of frames
    /// at its due time with the sender's rate, position and loop mode.
    void BeforeExecute(const CKvCommandMessage& message);

    [[nodiscard]] SKvActionContext& GetContext() { return m_context; }
    [[nodiscard]] CKvCatalogueAction* Find(const CKvString& qualifiedName) const;
    [[nodiscard]] const std::vector<std::unique_ptr<CKvCatalogueAction>>& GetActions() const { return m_actions; }

private:
    SKvActionContext m_context;
    std::unique_ptr<CKvScrubJogController> m_scrub;
    std::vector<std::unique_ptr<CKvCatalogueAction>> m_actions;  // in catalogue order
};

/// The handlers of the playback, in/out, viewer, split and stereo actions.
[[nodiscard]] std::span<const SKvActionHandlerEntry> PlaybackActionHandlers();
[[nodiscard]] std::span<const SKvActionHandlerEntry> ViewerActionHandlers();
[[nodiscard]] std::span<const SKvActionHandlerEntry> SystemActionHandlers();
[[nodiscard]] std::span<const SKvActionHandlerEntry> TimelineActionHandlers();
/// The timeline actions that only the timeline window does: navigation, zoom, centring, closing and adding.
[[nodiscard]] std::span<const SKvActionHandlerEntry> TimelineEditorActionHandlers();
/// The grading panel's: pages, layers, control surfaces, secondary ranges, gray-out, masks and their shapes, alpha,
/// pan and scan mirrors, notes, keyframes and the copy-grade direction.
[[nodiscard]] std::span<const SKvActionHandlerEntry> GradingActionHandlers();
/// The Stereo 3D tab's: its pages and the control panels' reel, geometry, parallax and floating-window entries.
[[nodiscard]] std::span<const SKvActionHandlerEntry> StereoPanelActionHandlers();

/// Starts the program that the command names, with the rest of its words as arguments, in the program's folder;
/// {Key} placeholders in the arguments are filled from the metadata, when given, each inside its own argument.
/// False when there is no program or it did not start.
[[nodiscard]] bool LaunchCommand(const CKvString& command, const CKvMetadata* metadata, double frameRate);

class CKvGradingPanelFrame;

/// The pair of values that a shape action hands the shown shape editor: deltas, or the axes a reset acts on.
struct SKvShapePair {
    double x = 0;
    double y = 0;
};
/// How a shape action reads its parameter.
enum class EKvShapeRead : std::uint8_t {
    Pair,      // "x,y"; anything else is no change
    PairOrX,   // "x,y", or one value v as (v, 0)
    OnlyX,     // "x,y" with y dropped, or v as (v, 0)
    OnlyY,     // "x,y" with x dropped, or v as (0, v)
    AxisMask,  // no parameter: `axes`
};
[[nodiscard]] SKvShapePair ReadShapePair(EKvShapeRead read, const CKvString& text, SKvShapePair axes = {1, 1});
/// Moves, scales, skews, turns or feathers the shape of the shown Mask, Pan & Scan or Annotations tab by the pair,
/// or resets that part of its transformation (`CKvTransformGizmo`'s commands); the editor records the undo step.
/// False when none of them shows, or for a change by nothing.
bool TransformActiveShape(CKvGradingPanelFrame& panel, std::int32_t operation, SKvShapePair pair);

/// The viewer's pan offset as the player keeps it: x in the low 32 bits, y in the high ones.
[[nodiscard]] std::int64_t PackViewPan(std::int32_t x, std::int32_t y);
void UnpackViewPan(std::int64_t pan, std::int32_t& x, std::int32_t& y);
