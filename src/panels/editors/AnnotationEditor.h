#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/String.h"
#include "grading/Annotations.h"
#include "panels/editors/ClipEditorPanel.h"
#include "ui/widgets/TreeControl.h"

class CKvAnnotationToolsPage;
class CKvAnnotationTextGrip;
class CKvButton;
class CKvDropDown;
class CKvEditBox;
class CKvEvent;
class CKvLabel;
class CKvShotClip;
class CKvTransformGizmo;

/// The colour swatches of the annotations page. The colour control lives with the grading panel's colour
/// controls, above this folder; the frame hands a factory for it. Main thread only.
class IKvAnnotationColourControl {
public:
    virtual ~IKvAnnotationColourControl() = default;
    /// The control's window, a child of the container it was made in.
    [[nodiscard]] virtual CKvWindow& GetWindow() = 0;
    /// Red, green, blue and alpha, 0 to 1; tells nobody.
    virtual void SetColour(const std::array<double, 4>& colour) = 0;
    [[nodiscard]] virtual std::array<double, 4> GetColour() const = 0;
    /// For an event this control posted: 0 an edit begins, 1 the colour changed, 2 the edit ended. None for others.
    [[nodiscard]] virtual std::optional<std::int32_t> EditKindOf(const CKvEvent& event) const = 0;
};

/// Makes the colour control at `origin` in `parent`, from the annotation colour presets, posting to `listener`.
using FKvAnnotationColourFactory = std::function<std::unique_ptr<IKvAnnotationColourControl>(
    CKvWindowContainer* parent, const CKvPoint& origin, CKvEventTarget* listener)>;

/// Where the viewer shows the edited shot: the output rect of the current playhead's view (display pixels), the
/// picture's size, the view zoom, and the display's picture area. None while no real frame shows there.
struct SKvAnnotationViewer {
    CKvRect cell;
    double frameWidth = 0;
    double frameHeight = 0;
    double zoom = 1;
    CKvRect pictureArea;
};
using FKvAnnotationViewer = std::function<std::optional<SKvAnnotationViewer>()>;

/// The Annotations tab of the grading panel: the notes of one shot, the one for the whole clip and one per
/// annotated frame, drawn and typed in the viewer with the edit, freehand and text tools, listed in a tree, and
/// overlaid on the picture as the display mode asks. Every change the user makes to notes is one undo step, taken
/// before the change; line weight, line colour and reference size are not undoable. The panel borrows the shot
/// and its notes; it keeps no pointer into a note across an undo, which replaces them. Main thread only.
class CKvAnnotationPanel final : public CKvClipEditorPanel, private IKvTreeControlListener {
public:
    static constexpr std::array<float, 6> kLineWeights{1, 2, 3, 5, 7, 10};
    static constexpr std::array<std::uint32_t, 4> kTextSizes{12, 14, 20, 40};
    static constexpr std::int32_t kTreeRight = 240;

    /// `colours` may be empty: the page then draws in white.
    CKvAnnotationPanel(CKvWindowContainer* parent, IKvClipEditorHost& host, FKvAnnotationColourFactory colours = {});
    ~CKvAnnotationPanel() override;

    // IKvClipEditor
    void SetClip(CKvClip* clip) override;
    [[nodiscard]] bool IsAvailableFor(const CKvClip& clip) const override;
    [[nodiscard]] bool IsEdited() const override;
    void OnShown(bool shown) override;
    bool HandleViewerMouse(const CKvMouseEvent& event) override;
    /// A shape transform from a control surface (operation 3 rotates by degrees; others are display pixels).
    void EditFromControlPanel(std::int32_t operation, double x, double y, bool flag) override;
    /// The clock that times the merging of control-panel edits (the process's by default); borrowed.
    void SetClock(CKvClock& clock) { m_merge.SetClock(clock); }
    /// Removes the current frame's note.
    void DeleteKeyframes() override { RemoveBookmark(); }
    /// Removes every frame note.
    void DeleteAnimation() override { DeleteNoteAnimation(); }

    /// Attaches the shot and its notes (both null to detach).
    void SetShot(CKvShotClip* shot, CKvAnnotations* annotations);
    /// Replaces how the panel finds the viewer's picture (tests); by default the display and the engine say.
    void SetViewerSource(FKvAnnotationViewer source) { m_viewer = std::move(source); }

    // Note operations, each one undo step; nothing without notes.
    void RemoveBookmark();
    void DeleteNoteAnimation();
    void RemoveClipNote();
    void DeleteTextNote();
    /// The clip note in clip mode, else the current frame's.
    void DeleteAnnotations();

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    /// Follows the frame under the playhead: the current frame note changes with it.
    void FollowPlayhead();

    // For the page, the tree and tests.
    enum class ETool : std::int32_t { Edit = 0, Freehand = 1, Text = 2 };
    [[nodiscard]] ETool GetTool() const;
    [[nodiscard]] bool IsFrameMode() const;
    [[nodiscard]] bool IsTextMode() const;
    [[nodiscard]] bool IsDrawingSelected() const { return m_drawingSelected; }
    [[nodiscard]] CKvAnnotations* GetAnnotations() const { return m_annotations; }
    [[nodiscard]] CKvButton& GetButton(std::int32_t which) const { return *m_buttons[std::size_t(which)]; }
    [[nodiscard]] CKvDropDown& GetLineWeightList() const { return *m_lineWeight; }
    [[nodiscard]] CKvDropDown& GetTextSizeList() const { return *m_textSize; }
    [[nodiscard]] CKvDropDown& GetDisplayModeList() const { return *m_displayMode; }
    [[nodiscard]] CKvEditBox& GetWidthBox() const { return *m_widthBox; }
    [[nodiscard]] CKvEditBox& GetHeightBox() const { return *m_heightBox; }
    [[nodiscard]] CKvEditBox& GetTextBox() const { return *m_textBox; }
    [[nodiscard]] CKvButton& GetTextDeleteButton() const { return *m_textDelete; }
    [[nodiscard]] CKvLabel& GetTextInfo() const { return *m_textInfo; }
    [[nodiscard]] CKvWindow& GetTextGrip() const;
    [[nodiscard]] CKvTreeControl& GetTree() const { return *m_tree; }
    [[nodiscard]] CKvAnnotationToolsPage& GetToolsPage() const { return *m_tools; }
    [[nodiscard]] IKvAnnotationColourControl* GetColourControl() const { return m_colour.get(); }

    /// The buttons, in the order of `GetButton`.
    enum EButton : std::int32_t {
        ShowTree,
        Clip,
        Frame,
        DeleteAllClipNotes,
        DeleteFrameNote,
        DeleteAllFrameNotes,
        PreviousNote,
        NextNote,
        EditTool,
        FreehandTool,
        TextTool,
        DeleteDrawing,
        Widget,
        ButtonCount
    };

    /// The index of the table weight nearest to `weight`; the lower one on a tie.
    [[nodiscard]] static std::int32_t NearestLineWeight(float weight);
    /// The first size item that holds `size`, else 3 (no item).
    [[nodiscard]] static std::int32_t TextSizeIndex(std::uint32_t size);

private:
    friend class CKvAnnotationTextGrip;
    class DisplayHook;

    /// Follows the display once there is one.
    void EnsureDisplayHook();
    void CreateTopRow();
    void CreateToolsPageControls();
    void CreateTextEditor();
    void DestroyTextEditor();
    void ReadSettings();
    void WriteSettings() const;

    /// What follows the removal of frame notes.
    void FrameNotesRemoved();

    // Tree.
    void RebuildTree();
    void AddNoteEntries(const CKvAnnotation& note, CKvTreeNode* parent, CKvTreeNode** current, std::int32_t frame);
    void OnCurrentNodeChanged(CKvTreeControl* tree) override;
    void ShowNotesTree(bool show);
    [[nodiscard]] bool TextBoxHasFocus() const;
    /// Whether the playhead stands on a frame of the shot, as frame notes need; clip notes always may be edited.
    [[nodiscard]] bool PlayheadOnShot() const;
    void ShiftTopRow(std::int32_t dx);

    // State refreshes.
    void UpdateDeleteButtons();
    void UpdateNotesState();
    void UpdateDrawingTools();
    void UpdateOverlay();
    void UpdateOverlayFor(bool visible, bool setWidget);
    void RefreshTextEditor();
    void ApplyTextMode();

    // Notifications.
    void OnButton(CKvButton* source);
    void OnToolClicked(std::int32_t which);
    void OnModeClicked(bool frame);
    void OnColourEdited(std::int32_t kind);
    void OnTextEdited();
    void OnStateRestored(IKvSharedDataHolder* object) override;

    // The viewer.
    [[nodiscard]] std::optional<SKvAnnotationViewer> FindViewer() const;
    [[nodiscard]] std::optional<SKvAnnotationViewer> DefaultViewer() const;
    /// Gives the notes the picture's size when they have none yet.
    void CheckReferenceSize(const SKvAnnotationViewer& viewer);
    [[nodiscard]] SKvVec2 ToReference(const SKvAnnotationViewer& viewer, std::int32_t x, std::int32_t y) const;
    [[nodiscard]] std::array<double, 2> ScaleOf(const SKvAnnotationViewer& viewer) const;
    /// Where the shown note's active contour is drawn in a cell that shows a picture of `picture` pixels (its own
    /// scale mode on the picture): what the viewer's handles, the widget and the pointer all go by. The plain
    /// scale of the reference size when there is no note.
    [[nodiscard]] SKvContourMapping PlaceActiveContour(const CKvRect& cell, SKvVec2 picture) const;
    /// The note the tools work on, read without making the notes private; null when there is none.
    [[nodiscard]] const CKvAnnotation* ShownNote() const;
    bool SelectTextNoteAt(SKvVec2 point, double s, double t);
    [[nodiscard]] CKvAnnotation* CurrentNote(bool create);
    [[nodiscard]] CKvAnnotationDrawing* SelectedTextNote();
    void PressInViewer(const CKvMouseEvent& event, SKvVec2 point, const SKvAnnotationViewer& viewer, bool onGrip);
    void MoveInViewer(const CKvMouseEvent& event, SKvVec2 point, const SKvAnnotationViewer& viewer, bool onGrip);
    void ReleaseInViewer(const CKvMouseEvent& event, SKvVec2 point, const SKvAnnotationViewer& viewer, bool onGrip);
    /// Ends a gesture that was not released: clears the drag state and lets playback go.
    void EndGesture();
    /// The rubber band of a drag that chooses points, outlined by the display.
    void ShowBand(bool shown);
    void Record(IKvSharedDataHolder& object, const char* description);
    /// A step over the drawing of `note`, a note of the attached notes.
    void RecordDrawing(const CKvAnnotation& note, const char* description);
    void RequestRedraw();
    /// The transformation widget over the active contour while the page edits a chosen stroke.
    void RefreshWidget(bool visible);
    void Changed();

    FKvAnnotationColourFactory m_colourFactory;
    FKvAnnotationViewer m_viewer;
    std::unique_ptr<DisplayHook> m_displayHook;
    CKvAnnotationToolsPage* m_tools = nullptr;
    CKvTreeControl* m_tree = nullptr;
    std::array<CKvButton*, ButtonCount> m_buttons{};
    CKvEditBox* m_widthBox = nullptr;
    CKvEditBox* m_heightBox = nullptr;
    CKvDropDown* m_lineWeight = nullptr;
    CKvDropDown* m_textSize = nullptr;
    CKvDropDown* m_displayMode = nullptr;
    std::unique_ptr<IKvAnnotationColourControl> m_colour;
    // The in-viewer text editor: children of the root container, owned here.
    CKvAnnotationTextGrip* m_grip = nullptr;
    CKvEditBox* m_textBox = nullptr;
    CKvButton* m_textDelete = nullptr;
    CKvLabel* m_textInfo = nullptr;

    // The gesture in the viewer.
    SKvVec2 m_lastPoint;
    // The edit tool's gesture maps the pointer through its contour's placement as it stood at the press: a contour
    // that fills the picture with its bounds would otherwise move under the pointer as its points move.
    std::optional<SKvContourMapping> m_editMapping;
    std::array<std::int32_t, 4> m_band{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
    bool m_pressed = false;
    bool m_pointDrag = false;
    bool m_tangentDrag = false;
    bool m_widgetDrag = false;
    bool m_holdingPlayback = false;
    bool m_bandShown = false;  // the display outlines the band (its editor marks are ours)
    bool m_drawingSelected = false;
    // A text note created by the last step: its first text joins that step, so one undo removes it whole.
    bool m_freshTextNote = false;
    // The step a colour drag records at its start.
    bool m_colourStepTaken = false;

    CKvAnnotations* m_annotations = nullptr;  // borrowed from the shot
    CKvShotClip* m_shot = nullptr;            // borrowed; the frame hands a new one after every composition change
    bool m_noNotes = true;
    double m_lastTime = 1.7976931348623157e308;
    CKvControlPanelMerge m_merge;                     // of the control-panel adjustments
    const CKvTransformGizmo* m_shownGizmo = nullptr;  // what the display draws for us: the active contour's
};

/// The tools page of the annotations tab: tools, colour, line weight or text size, reference size and display
/// mode, with their labels. Its controls report to the panel.
class CKvAnnotationToolsPage final : public CKvWindow {
public:
    CKvAnnotationToolsPage(CKvWindowContainer* parent, CKvAnnotationPanel& panel);
    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void SetTextMode(bool on);
    [[nodiscard]] bool IsTextMode() const { return m_textMode; }

private:
    CKvAnnotationPanel& m_panel;
    bool m_textMode = false;
};
