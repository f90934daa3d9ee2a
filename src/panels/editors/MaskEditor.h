#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Rect.h"
#include "core/String.h"
#include "core/undo/GestureStep.h"
#include "panels/editors/ClipEditorPanel.h"

class CKvButton;
class CKvClock;
class CKvDropDown;
class CKvEditBox;
class CKvEditorDisplayHook;
class CKvFalloffIndicator;
class CKvLabel;
class CKvMask;
class CKvMaskContour;
class CKvMaskTrackingWorker;
class CKvMessageEvent;
class CKvProgressDialog;
class CKvSlider;
struct SKvViewerPicture;

/// The Mask tab: the spline mask of the selected shot or mask clip. Preset shapes, the tools with which the mouse
/// edits the points over the picture (select and drag points and tangents, rubber bands, adding points on the
/// outline), node types, the falloff of the selected points, the reference size that the mask's units refer to,
/// keyframes and keys at scene cuts. Each change is one undo step of the mask. Main thread only.
class CKvMaskEditor final : public CKvClipEditorPanel {
public:
    /// The presets of `InsertPresetKeyframe`.
    enum EPreset : std::int32_t { Empty = 0, Square = 1, Circle = 2, Vignette = 3 };
    /// The falloff presets, exponent and weight, after the list's "- Select Preset -".
    static constexpr std::array<std::array<double, 2>, 6> kFalloffPresets{
        {{0.0, 0.5}, {0.5, 0.0}, {1.0, 0.0}, {0.5, 1.0}, {1.0, 1.0}, {1.0, 0.5}}};

    CKvMaskEditor(CKvWindowContainer* parent, IKvClipEditorHost& host);
    ~CKvMaskEditor() override;

    // IKvClipEditor.
    /// A shot or a mask clip: its mask; other clips clear the editor.
    void SetClip(CKvClip* clip) override;
    [[nodiscard]] bool IsAvailableFor(const CKvClip& clip) const override;
    [[nodiscard]] bool IsEdited() const override;
    void OnShown(bool shown) override;
    bool HandleViewerMouse(const CKvMouseEvent& event) override;
    void EditFromControlPanel(std::int32_t operation, double x, double y, bool flag) override;
    void SetAutoKeyframe(bool on) override;
    void RecordKeyframe() override;
    void DeleteKeyframes() override;
    void DeleteAnimation() override;

    /// Replaces the active contour's shape at the current time by a preset (one undo step).
    void InsertPresetKeyframe(std::int32_t preset);
    /// Empties the mask, keeping its reference size (one undo step).
    void ResetMask();
    /// Keys the considered points at every cut of the shot's source range (one undo step).
    void KeyframesFromSceneChanges();
    /// Follows the mask through the following frames of the shot under it, one keyframe a frame, from the
    /// current frame to the clip's end, the out point or the next shape, whichever comes first; one undo step.
    void TrackObject();
    [[nodiscard]] bool IsTracking() const { return m_tracking; }
    /// The mask overlay shows while the host does, even with another tab shown.
    void SetShowMaskAlways(bool on);
    /// The timeline editor previews a mask: the panel says so.
    void SetPreview(bool on);

    [[nodiscard]] CKvMask* GetMask() const { return m_mask; }
    /// The clock that times the merging of control-panel edits (the process's by default); borrowed.
    void SetClock(CKvClock& clock);
    /// Follows the frame on screen: evaluates the mask at the current frame.
    void OnDisplayUpdated();

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;

    // The controls, for tests and the actions.
    enum EButton : std::uint32_t {
        CircleButton,
        SquareButton,
        VignetteButton,
        EmptyButton,
        EditTool,
        AddPointTool,
        DeletePoints,
        ClearPoints,
        CornerNode,
        SplineNode,
        SmoothNode,
        WidgetButton,
        kButtonCount
    };
    [[nodiscard]] CKvButton& GetButton(EButton button) const { return *m_buttons[button]; }
    [[nodiscard]] CKvDropDown& GetPointType() const { return *m_pointType; }
    [[nodiscard]] CKvDropDown& GetFalloffPresets() const { return *m_falloffPresets; }
    [[nodiscard]] CKvSlider& GetExponentSlider() const { return *m_exponent; }
    [[nodiscard]] CKvSlider& GetWeightSlider() const { return *m_weight; }
    [[nodiscard]] CKvEditBox& GetWidthBox() const { return *m_width; }
    [[nodiscard]] CKvEditBox& GetHeightBox() const { return *m_height; }
    [[nodiscard]] CKvLabel& GetAverageLabel() const { return *m_average; }
    [[nodiscard]] CKvButton& GetTrackButton() const { return *m_track; }
    [[nodiscard]] std::int32_t GetColumnX() const { return m_columnX; }

private:
    void OnStateRestored(IKvSharedDataHolder* object) override;

    struct Placed {
        CKvWindow* window;
        CKvRect rect;  // at column x 0
    };
    void CreateControls();
    void PlaceControls();
    /// The mask's time for the current frame: frames from the clip's start; a mask without keys holds its one
    /// shape from 0.
    [[nodiscard]] double MaskTime() const;
    /// Evaluates the mask at `time` for showing and editing.
    void EvaluateAt(double time);
    [[nodiscard]] const CKvMaskContour* ActiveContour() const;
    /// The undo step of the mask, before it changes.
    void RecordStep(const char* description) const;
    /// After a change: the mask's emptiness, the tabs, the timeline and the picture follow.
    void FinishEdit();
    void UpdateMaskState();
    void UpdateFalloffControls();
    void UpdateControlStates();
    void UpdateReferenceBoxes();
    /// Hands the display the mask and the widget to draw; with `always` also when they are the ones it has (the
    /// mask changed in place), else only when they differ, so that following the frames draws nothing more.
    void UpdateOverlay(bool always = true);
    /// What the viewer outlines: the mask that a running preview shows in place of the clip's, else the clip's.
    [[nodiscard]] const CKvMask* OutlinedMask() const;
    void UpdateWidgetEnabled();
    /// Puts the transformation widget at the centre of the considered points' bounds.
    void PlaceGizmo();
    void SetFalloff(double exponent, double weight);
    /// Keys the considered points at the current time when none of them has a key there.
    void KeyConsideredPoints();
    /// The point filter of the viewer's picks: the point type list's, outer points only while Alt is held.
    [[nodiscard]] int PointFilter(bool alt) const;
    /// The mask's reference size, set to the picture's when it has none.
    void EnsureReferenceSize(const SKvViewerPicture& picture);
    void ShowRubberBand(bool shown);
    void ShowInsertionMarker(bool shown);
    /// A press of the edit tool: drags the selected point or the tangent handle under it, else selects the
    /// point there and drags it.
    void StartPointDrag(CKvMaskContour& contour, double x, double y, double radius, int filter);
    void EndDrag();
    /// The composition strings of the footage under the mask, one a frame from `first` on, ending before the
    /// first frame without footage; `last` is lowered to the frame before it.
    [[nodiscard]] std::vector<CKvString> TrackingKeys(std::int32_t first, std::int32_t& last) const;
    bool StartTrackingStep(bool first);
    void OnTrackingStep(const CKvMessageEvent& message);
    void ShowTrackingFailure(const char* text);
    void FinishTracking();

    std::unique_ptr<CKvEditorDisplayHook> m_displayHook;
    std::int32_t m_columnX = 120;
    std::array<CKvButton*, kButtonCount> m_buttons{};
    CKvDropDown* m_pointType = nullptr;
    CKvFalloffIndicator* m_indicator = nullptr;
    CKvLabel* m_average = nullptr;
    CKvSlider* m_exponent = nullptr;
    CKvSlider* m_weight = nullptr;
    CKvDropDown* m_falloffPresets = nullptr;
    CKvEditBox* m_width = nullptr;
    CKvEditBox* m_height = nullptr;
    std::vector<Placed> m_placed;
    struct PlacedLabel {
        CKvLabel* label;
        CKvPoint anchor;  // x from the column
        bool right;       // right-aligned at the anchor, else left
    };
    std::vector<PlacedLabel> m_labels;
    CKvLabel* m_previewLabel = nullptr;

    // A drag in the viewer, from the press to the release.
    double m_lastX = 0, m_lastY = 0;    // mask units
    double m_pressX = 0, m_pressY = 0;  // mask units
    CKvRect m_band;                     // display pixels: press corner, current corner
    CKvPoint m_marker;                  // where the add-point tool would insert, display pixels
    bool m_buttonDown = false;
    CKvGestureStep m_falloffStep;  // the step of the falloff sliders' drag
    bool m_pointDrag = false;
    bool m_tangentDrag = false;
    bool m_widgetDrag = false;
    bool m_gizmoShown = false;  // the display draws the active contour's widget

    CKvMask* m_mask = nullptr;  // the clip's, borrowed; re-read from the clip after every undo
    CKvClip* m_clip = nullptr;  // borrowed; the host replaces it whenever the selection changes
    bool m_maskEmpty = true;
    bool m_preview = false;
    bool m_showAlways = false;
    bool m_autoKeyframe = false;
    CKvControlPanelMerge m_merge;

    // Tracking: the main thread's side. The worker's messages come back through the event queue.
    CKvButton* m_track = nullptr;
    std::unique_ptr<CKvMaskTrackingWorker> m_tracker;  // made at the first tracking; joined in the destructor
    std::unique_ptr<CKvProgressDialog> m_progress;     // shown while tracking
    std::vector<CKvString> m_trackKeys;                // a frame key per frame from the first
    bool m_tracking = false;
    std::int32_t m_trackFirst = 0;  // timeline frames
    std::int32_t m_trackFrame = 0;  // the frame the running step starts from
    std::int32_t m_trackLast = 0;
};
