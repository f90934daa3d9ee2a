#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/String.h"
#include "imaging/CropSpec.h"
#include "panels/editors/ClipEditorPanel.h"

class CKvButton;
class CKvClock;
class CKvCheckButton;
class CKvDropDown;
class CKvEditBox;
class CKvEditorDisplayHook;
class CKvLabel;
class CKvPanScan;
class CKvPanScanClip;
struct SKvViewerPicture;

/// One line of the crop preset file: its name and its crop, null when the crop text does not read.
struct SKvCropPreset {
    CKvString name;
    std::unique_ptr<CKvCropSpec> crop;
};

/// The lines of a crop preset file ("name<TAB>crop text", or the crop text alone, which then names itself).
/// Lines end at any run of CR and LF; a line of blanks and tabs only gives nothing.
[[nodiscard]] std::vector<SKvCropPreset> ParseCropPresets(std::string_view text);

/// The Pan & Scan tab: the scale, offset and rotation of the selected pan and scan clip at the current frame,
/// their constraints, the right eye's mirror flags, the clip's crop (typed or from the presets), the viewer's crop
/// preview and the transformation widget that the viewer draws and the mouse drags. Each change is one undo step;
/// a value is edited only at a keyframe, or anywhere while keys are made automatically. Main thread only.
class CKvPanScanEditor final : public CKvClipEditorPanel {
public:
    CKvPanScanEditor(CKvWindowContainer* parent, IKvClipEditorHost& host);
    ~CKvPanScanEditor() override;

    // IKvClipEditor.
    /// Pan and scan clips only; other clips clear the editor.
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

    [[nodiscard]] bool HasPanScan() const { return m_clip != nullptr && m_panScan != nullptr; }
    [[nodiscard]] CKvPanScan* GetPanScan() const { return m_panScan; }
    [[nodiscard]] bool IsDragging() const { return m_dragging; }
    /// The mirror actions: each flips its check box while it is usable (a stereo timeline's clip).
    void ToggleMirrorPanX();
    void ToggleMirrorPanY();
    void ToggleMirrorRotation();
    void ToggleMirrorScale();

    /// The clock that times the merging of control-panel edits (the process's by default); borrowed.
    void SetClock(CKvClock& clock);

    /// Follows the frame on screen: places the widget for the current frame and shows its values.
    void OnDisplayUpdated();

    bool OnEvent(CKvEvent& event) override;
    /// A panel too narrow for the mirror boxes' two columns stacks them in one.
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;

    // The controls, for tests and the actions.
    enum EBox : std::uint32_t { ScaleXBox, ScaleYBox, PanXBox, PanYBox, RotationBox, kBoxCount };
    enum EMirror : std::uint32_t { MirrorPanX, MirrorPanY, MirrorRotation, MirrorScale, kMirrorCount };
    [[nodiscard]] CKvEditBox& GetValueBox(EBox box) const { return *m_boxes[box]; }
    [[nodiscard]] CKvCheckButton& GetMirrorBox(EMirror mirror) const { return *m_mirrors[mirror]; }
    [[nodiscard]] CKvDropDown& GetCropPreview() const { return *m_preview; }
    [[nodiscard]] CKvDropDown& GetScaleConstraint() const { return *m_scaleConstraint; }
    [[nodiscard]] CKvDropDown& GetPanConstraint() const { return *m_panConstraint; }
    [[nodiscard]] CKvDropDown& GetRotationConstraint() const { return *m_rotationConstraint; }
    [[nodiscard]] CKvDropDown& GetCropPresets() const { return *m_presets; }
    [[nodiscard]] CKvEditBox& GetCropBox() const { return *m_crop; }
    [[nodiscard]] CKvButton& GetWidgetButton() const { return *m_widget; }
    [[nodiscard]] CKvButton& GetResetButton() const { return *m_reset; }

private:
    void OnStateRestored(IKvSharedDataHolder* object) override;

    void CreateControls();
    void LoadCropPresets();
    /// The panel and the frame that holds it are on screen.
    [[nodiscard]] bool IsPanelShown() const { return IsShown(); }
    /// The pan and scan's time for the engine's current frame.
    [[nodiscard]] double CurrentTime() const;
    [[nodiscard]] bool IsEditable() const;
    /// The first steps of a change of the values: the undo step, then a key at the current time when keys are
    /// made automatically and none is there.
    void BeginValueEdit(const char* description, bool keyFirst);
    void UpdateControls();
    void RefreshCrop();
    void UpdateStereoControls();
    void NotifyChanged();
    void ShowGizmo(bool shown);
    void ReplaceCrop(const CKvCropSpec& crop);
    void OnValueBox(EBox box, double value);
    void ToggleMirror(EMirror mirror);
    void EndDrag();

    std::unique_ptr<CKvEditorDisplayHook> m_displayHook;
    CKvDropDown* m_preview = nullptr;
    CKvButton* m_widget = nullptr;
    std::array<CKvEditBox*, kBoxCount> m_boxes{};
    CKvDropDown* m_scaleConstraint = nullptr;
    CKvDropDown* m_panConstraint = nullptr;
    CKvDropDown* m_rotationConstraint = nullptr;
    CKvButton* m_reset = nullptr;
    CKvEditBox* m_crop = nullptr;
    CKvDropDown* m_presets = nullptr;
    std::array<CKvCheckButton*, kMirrorCount> m_mirrors{};
    std::vector<CKvLabel*> m_labels;
    std::vector<std::unique_ptr<CKvCropSpec>> m_cropPresets;  // the crops behind the preset items
    bool m_dragging = false;
    bool m_autoKeyframe = false;
    CKvControlPanelMerge m_merge;
    double m_referenceX = 0;  // the widget's reference centre: half the picture's size
    double m_referenceY = 0;
    CKvPanScan* m_panScan = nullptr;   // the clip's, borrowed; re-read from the clip after every undo
    CKvPanScanClip* m_clip = nullptr;  // borrowed; the host replaces it whenever the selection changes
};
