#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/String.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvCheckButton;
class CKvDropDown;
class CKvEditBox;
class CKvShotClip;
class CKvTimecodeEdit;
class IKvClipEditorHost;

/// One aspect-ratio preset: the name shown and the "width:height" text that the frame buffer reads.
struct SKvAspectRatioPreset {
    CKvString name;
    CKvString ratio;
};

/// The presets of an aspect-ratio list file: one a line, a name, a tab and the ratio; a line without a ratio
/// uses its name as the ratio; blank lines are skipped.
[[nodiscard]] std::vector<SKvAspectRatioPreset> ParseAspectRatioPresets(const CKvString& text);

/// The Properties page of the Clip tab: the current shot's position, time warp (source frames × speed % =
/// duration), start frame in its reel, mirror and reverse flags and its reel's aspect ratio correction. Position,
/// mirror, reverse and time warp go through the timeline editor (one undo step each there); the start frame and
/// the aspect ratio are player edits made here. Main thread only.
class CKvClipPropertiesEditor final : public CKvWindow {
public:
    CKvClipPropertiesEditor(CKvWindowContainer* parent, IKvClipEditorHost& host);
    ~CKvClipPropertiesEditor() override;

    /// Null keeps the controls as they are (the page is hidden without a shot).
    void SetClip(CKvShotClip* clip);
    /// Position and start fields and the enabled states, after the clip moved or the time display changed.
    void Refresh();
    [[nodiscard]] CKvShotClip* GetClip() const { return m_clip; }

    /// The file the aspect-ratio list is read from on first show; the environment's presets file by default.
    void SetPresetsFile(const CKvString& path) { m_presetsFile = path; }

    bool OnEvent(CKvEvent& event) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] CKvButton& GetMoveLeftButton() const { return *m_moveLeft; }
    [[nodiscard]] CKvButton& GetMoveRightButton() const { return *m_moveRight; }
    [[nodiscard]] CKvTimecodeEdit& GetPositionField() const { return *m_position; }
    [[nodiscard]] CKvCheckButton& GetReverseBox() const { return *m_reverse; }
    [[nodiscard]] CKvCheckButton& GetMirrorHBox() const { return *m_mirrorH; }
    [[nodiscard]] CKvCheckButton& GetMirrorVBox() const { return *m_mirrorV; }
    [[nodiscard]] CKvDropDown& GetAspectRatioList() const { return *m_aspectRatio; }
    [[nodiscard]] CKvEditBox& GetSourceField() const { return *m_source; }
    [[nodiscard]] CKvEditBox& GetScaleField() const { return *m_scale; }
    [[nodiscard]] CKvEditBox& GetDurationField() const { return *m_duration; }
    [[nodiscard]] CKvTimecodeEdit& GetStartField() const { return *m_start; }
    /// The ratio text of an aspect-ratio item (the item's data).
    [[nodiscard]] CKvString GetAspectRatioValue(std::int32_t index) const;

private:
    void FillAspectRatios();
    void SelectReelAspectRatio();
    /// A frame number typed into the position or start field: an integer, else a time code at the timeline's
    /// rate; none when it is neither.
    [[nodiscard]] std::optional<std::int32_t> ReadFrame(const CKvString& text) const;
    [[nodiscard]] CKvString FrameText(std::int32_t frame) const;
    [[nodiscard]] std::uint32_t SourceValue() const;
    [[nodiscard]] double ScaleValue() const;
    void ApplyAspectRatio(const CKvString& ratio);
    void ApplyStart(std::int32_t frame);
    void ApplyTimeWarp(std::uint32_t source, std::int32_t duration);

    IKvClipEditorHost& m_host;
    CKvButton* m_moveLeft = nullptr;  // the controls are child windows, deleted with the window
    CKvButton* m_moveRight = nullptr;
    CKvTimecodeEdit* m_position = nullptr;
    CKvCheckButton* m_reverse = nullptr;
    CKvCheckButton* m_mirrorH = nullptr;
    CKvCheckButton* m_mirrorV = nullptr;
    CKvDropDown* m_aspectRatio = nullptr;
    CKvEditBox* m_source = nullptr;
    CKvEditBox* m_scale = nullptr;
    CKvEditBox* m_duration = nullptr;
    CKvTimecodeEdit* m_start = nullptr;
    CKvShotClip* m_clip = nullptr;    // borrowed; replaced by the frame on every selection
    std::vector<CKvString> m_ratios;  // the items' ratio texts, indexed by the items' data
    CKvString m_presetsFile;
    bool m_filled = false;
};
