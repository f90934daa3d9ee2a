#pragma once

#include <climits>
#include <cstdint>
#include <memory>

#include "core/String.h"
#include "panels/grading/FormatOptionsView.h"
#include "ui/core/Window.h"

class CKvCheckButton;
class CKvDropDown;
class CKvLabel;
class CKvMetadata;
class CKvPlaybackEngine;
class CKvShotClip;
class CKvTimeline;
class IKvClipEditorHost;

/// The Format Options page: the options of the input file format of the frame under the playhead, which the frame
/// loaders receive with every frame they read. The page shows that format's option template; the values are text
/// properties of the timeline (its defaults for every clip of the format) or of the shot (its own, used while its
/// "Asset.<format>.Override" option is set). Follows the playhead on a timer while shown. Main thread only.
class CKvInputFormatPanel final : public CKvWindow, public IKvFormatOptionStore {
public:
    /// `templateFolder`: the "input" folder of the resources, with one "<format name>.kvtp" file per format.
    CKvInputFormatPanel(CKvWindowContainer* parent, IKvClipEditorHost& host, const CKvString& templateFolder);
    ~CKvInputFormatPanel() override;

    /// The shot whose options show; without one, the timeline's defaults.
    void SetClip(CKvShotClip* clip, CKvTimeline* timeline);
    /// Defaults mode edits the timeline's options, clip mode the shot's.
    void SetTimelineDefaultsMode(bool defaults);
    [[nodiscard]] bool UsesDefaults() const { return m_defaultsMode || m_clip == nullptr; }
    /// Looks at the frame under the playhead and shows its format's template; nothing while the panel is hidden
    /// or the frame is the one looked at last.
    void Inspect();

    // The option store.
    [[nodiscard]] std::unique_ptr<CKvProperty> FindOption(const CKvString& name) const override;
    void StoreOption(const CKvString& name, const CKvString& value, bool joinsLastStep) override;
    void RemoveOption(const CKvString& name) override;
    void OnOptionChanged(bool unload) override;

    [[nodiscard]] CKvDropDown& GetTemplateList() const { return *m_templates; }
    [[nodiscard]] CKvCheckButton& GetOverrideBox() const { return *m_override; }
    [[nodiscard]] CKvFormatOptionsView& GetOptionView() const { return *m_view; }

    bool OnEvent(CKvEvent& event) override;
    void OnTimer(std::int32_t id) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    [[nodiscard]] CKvTimeline* Timeline() const;
    [[nodiscard]] CKvMetadata* Store() const;
    [[nodiscard]] CKvString SelectedFormat() const;
    [[nodiscard]] bool HasValidSelection() const;
    [[nodiscard]] CKvString OverrideName() const;
    void ShowSelected();
    /// The cache key of the shot's frame.
    [[nodiscard]] CKvString FrameKey(CKvPlaybackEngine& engine, std::int32_t frame) const;

    IKvClipEditorHost& m_host;
    CKvShotClip* m_clip = nullptr;      // borrowed; replaced on every selection
    CKvTimeline* m_timeline = nullptr;  // borrowed: the clip's, or the one given without a clip
    bool m_defaultsMode = true;
    CKvLabel* m_label = nullptr;  // child windows, deleted with the window
    CKvDropDown* m_templates = nullptr;
    CKvCheckButton* m_override = nullptr;
    CKvFormatOptionsView* m_view = nullptr;
    std::int32_t m_appliedTemplate = 0;  // the item last chosen from a frame; the item count for none
    std::int32_t m_lastFrame = INT_MAX;  // the playhead frame looked at last; INT_MAX for none
};
