#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/String.h"
#include "core/undo/UndoManager.h"
#include "panels/editors/ClipEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvKeyframeButtons;
class CKvClip;
class CKvLabel;
class CKvLookPanel;
class CKvLooksBrowser;
class CKvMaskEditor;
class CKvMaskPage;
class CKvMasksBrowser;
class CKvMouseEvent;
class CKvPlaybackEngine;
class CKvReelBrowser;
class IKvValueHud;
class CKvStereoPanel;
class CKvTabBar;
class CKvTimelineEditor;
class CKvTimelinePropertiesPanel;

/// The localised tab title of a grading panel editor (0 to 7; empty for other indexes).
[[nodiscard]] CKvString GradingEditorLabel(std::int32_t index);

/// The docked panel under the viewer that holds the clip editors on one tab bar: Timeline, Clip, Look, Mask,
/// Annotations, Stereo 3D, Audio and Pan & Scan. The selected clip decides which tabs are usable; exactly one editor
/// shows. A tab whose editor this program does not have stays disabled. The timeline editor hands it the selected
/// clip through its host interface; the clip editors (IKvClipEditor) are its children, one per tab beside the Look
/// tab, and it forwards the viewer's mouse and the keyframe buttons to the shown one. Main thread only.
class CKvGradingPanelFrame final : public CKvWindow,
                                   public IKvTimelineEditorHost,
                                   public IKvClipEditorHost,
                                   private IKvChangeListener,
                                   private CKvUndoRestoreListener {
public:
    static constexpr std::uint32_t kEditorCount = 8;
    /// The title colour of a tab whose content is not neutral (0xAABBGGRR).
    static constexpr std::uint32_t kEditedTabColour = 0xFFFF9664u;
    static constexpr std::int32_t kMinimumHeight = 295;
    /// The height of the Reels page that shows the reel columns whole.
    static constexpr std::int32_t kReelsPageHeight = 320;
    /// How far below its top edge a press drags the panel's top border.
    static constexpr std::int32_t kResizeBorder = 10;
    /// Where the editors' pages start, under the tab bar; they end a pixel above the panel's bottom.
    static constexpr std::int32_t kPagesTop = 33;

    /// `hud`, the viewer's heads-up display (not owned, may be null), goes to the stereo panel's sliders.
    CKvGradingPanelFrame(CKvWindowContainer* parent, const CKvRect& rect, IKvValueHud* hud = nullptr);
    ~CKvGradingPanelFrame() override;
    CKvGradingPanelFrame(const CKvGradingPanelFrame&) = delete;
    CKvGradingPanelFrame& operator=(const CKvGradingPanelFrame&) = delete;

    void SetTimelineEditor(CKvTimelineEditor* editor);
    /// The timeline properties of the Timeline tab follow the player.
    void SetPlaybackEngine(CKvPlaybackEngine* engine);
    /// The Timeline tab's Reels page, made once the timeline editor and the engine are given; null before.
    [[nodiscard]] CKvReelBrowser* GetReelBrowser() const { return m_reels; }
    /// With true, the Timeline tab shows its Reels page (or its Setup page while there is none), the panel grown
    /// to show the reels whole when it can.
    void ShowTimelineProperties(bool shown);
    /// Raises the top towards `height` within half the main window, as a drag of the top border would; a panel
    /// already as high stays as it is.
    void GrowTo(std::int32_t height);
    /// Takes the Reels page away and deletes it, stopping its workers; for the program's shutdown.
    void DeleteReelsPage();
    /// The Timeline tab's page: the properties of the current timeline.
    [[nodiscard]] CKvTimelinePropertiesPanel& GetTimelineProperties() const { return *m_properties; }
    [[nodiscard]] CKvLookPanel& GetLookPanel() const { return *m_look; }
    /// The Mask tab's page, its mask editor and its masks browser.
    [[nodiscard]] CKvMaskPage* GetMaskPage() const;
    [[nodiscard]] CKvMaskEditor* GetMaskEditor() const;
    /// The looks browser of the Look tab and the masks browser of the Mask tab.
    [[nodiscard]] CKvLooksBrowser& GetLooksBrowser() const;
    [[nodiscard]] CKvMasksBrowser& GetMasksBrowser() const;
    [[nodiscard]] CKvTabBar& GetTabBar() const { return *m_tabs; }
    [[nodiscard]] CKvClip* GetCurrentClip() const { return m_clip; }
    [[nodiscard]] std::int32_t GetCurrentEditor() const { return m_current; }

    // The timeline editor's host.
    void SetClip(CKvTimeline& timeline, CKvClip& clip) override;
    void ClearClip(CKvTimeline* timeline) override;
    void ReleaseClip() override;
    void ShowEditor(EKvGradingTab tab) override { ShowEditorAt(static_cast<std::uint32_t>(tab)); }
    [[nodiscard]] EKvGradingTab GetCurrentTab() const override { return static_cast<EKvGradingTab>(m_current); }
    void UpdateEditorTabs() override;
    void RefreshClipEditors() override;
    void RefreshSetupPage() override;
    void SetPreviewShown(bool shown) override;
    void SetMaskPreviewShown(bool shown) override;
    /// The Stereo 3D tab's current page while it is shown (2 to 4 edit a shot's geometry, adjustment and floating
    /// window); 0 otherwise.
    [[nodiscard]] std::int32_t GetStereoEditMode() const override;
    [[nodiscard]] std::int32_t GetClipPage() const override;
    void RefreshStereoPage() override;

    // The clip editors' host.
    [[nodiscard]] CKvPlaybackEngine* GetPlaybackEngine() const override { return m_engine; }
    [[nodiscard]] CKvTimelineEditor* GetTimelineEditor() const override { return m_timelineEditor; }

    /// The label for the control panels: the shown tab's title; on the Look tab the current layer's shader.
    [[nodiscard]] CKvString GetRangeLabel() const;
    /// Whether the frame was given a clip selection or its clearing yet.
    [[nodiscard]] bool HasContent() const { return m_hasContent; }
    /// Told whenever the shown tab or what it shows changes, and when the Stereo 3D tab shows another page (then
    /// with that panel and the page's title); not owned, removed before it goes.
    void AddChangeListener(IKvChangeListener* listener);
    void RemoveChangeListener(IKvChangeListener* listener);

    /// Adopts `editor`, a child window of the frame, for `tab` (neither Timeline nor Look); it starts hidden.
    void AddEditor(EKvGradingTab tab, IKvClipEditor* editor);
    /// The editor of a tab other than Timeline and Look; null where this program has none.
    [[nodiscard]] IKvClipEditor* GetEditor(EKvGradingTab tab) const;
    /// A mouse event over the viewer that no window took goes to the shown editor (which decides whether it is on
    /// the picture); true when it took it.
    bool HandleViewerMouse(const CKvMouseEvent& event);
    /// The keyframe buttons and actions act on the shown editor.
    void SetAutoKeyframe(bool on);
    void RecordKeyframe();
    void DeleteKeyframes();
    void DeleteAnimation();
    /// The playhead goes to the shown clip's previous or next keyframe.
    void PreviousKeyframe();
    void NextKeyframe();
    /// The shown editor's automatic keyframing; false on tabs without one.
    [[nodiscard]] bool IsAutoKeyframe() const;
    /// The strip in the timeline window that the frame keeps in step with the shown editor (null: none).
    void SetKeyframeButtons(CKvKeyframeButtons* buttons);
    /// The strip goes.
    void ForgetKeyframeButtons(const CKvKeyframeButtons* buttons) {
        if (m_keyframeButtons == buttons) m_keyframeButtons = nullptr;
    }

    /// Shows the editor of a tab; nothing for an index of 8 or more, a disabled tab or the shown one.
    void ShowEditorAt(std::uint32_t index);
    /// The first enabled tab after the shown one, without wrapping.
    void NextEditor();
    /// The first enabled tab before the shown one down to Clip, else Timeline.
    void PreviousEditor();
    [[nodiscard]] bool IsEditorAvailable(std::uint32_t index) const;
    [[nodiscard]] bool IsLookEditorShown() const;
    /// The Mask tab shows and its editor holds a mask.
    [[nodiscard]] bool IsMaskEditorBusy() const;
    /// The Stereo 3D tab resets its geometry; else a running preview is dropped and the shown mask, the Clip tab's
    /// colour space page or the look's current layer resets.
    void ResetCurrentEditor();
    /// The shown grading loses every layer and the clip's mask every shape: one undo step. On the Stereo 3D tab the
    /// shot's stereo parameters reset.
    void ResetGrading();

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    /// A drag of the top border keeps the height between the least height and half the main window (half wins on
    /// a low window); the divider grip follows the top centre.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;
    void OnNotify(std::int32_t change) override;
    /// Shown on the Look tab, the panel grows as the Look tab does when it comes up.
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Clips, tracks and timelines dragged from the timeline and let go over the panel, where none of its windows
    /// took them (beside a browser's cells, say), stay where they were: the panel takes them and does nothing.
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;

    /// The Look tab shows the current layer's controls whole above its looks browser when half the window allows.
    /// It asks when the panel comes up on the Look tab, and again once a layer the panel came up for is there.
    void FitLookControls();

private:
    /// An undo or redo that puts back the shown grading shows in the rows and the tab colours.
    void OnStateRestored(IKvSharedDataHolder* object) override;
    /// The Stereo 3D tab showed another page: the frame's listeners hear it from that panel.
    void OnPanelChanged(CKvWindow& panel, const CKvString& label) override;
    /// Makes the clip editors, each on its own tab, as children of the frame; the stereo panel's sliders show on `hud`.
    void CreateEditors(IKvValueHud* hud);
    void CreateReelsPage();
    [[nodiscard]] IKvClipEditor* GetShownEditor() const;
    [[nodiscard]] CKvStereoPanel* GetShownStereoPanel() const;
    /// Whether the shown editor records keyframes as it is edited.
    [[nodiscard]] bool AllowsAutoKeyframe() const;
    void Layout();
    void UpdateModeButtons();
    void UpdateKeyframeButtons();
    void NotifyChangeListeners();

    CKvTimelineEditor* m_timelineEditor = nullptr;
    CKvPlaybackEngine* m_engine = nullptr;
    std::array<IKvClipEditor*, kEditorCount> m_editors{};  // the frame's child windows; none for Timeline and Look
    std::array<bool, kEditorCount> m_autoKeyframe{};       // each editor's automatic keyframing, by tab
    CKvKeyframeButtons* m_keyframeButtons = nullptr;       // a child of the timeline window, which outlives the frame
    bool m_hasContent = false;
    std::vector<IKvChangeListener*> m_changeListeners;
    CKvClip* m_clip = nullptr;          // borrowed; replaced by the timeline editor whenever the selection changes
    CKvTimeline* m_timeline = nullptr;  // borrowed with the clip: the timeline it was selected on
    CKvTabBar* m_tabs = nullptr;
    CKvLookPanel* m_look = nullptr;
    CKvTimelinePropertiesPanel* m_properties = nullptr;  // the Timeline tab's page
    CKvReelBrowser* m_reels = nullptr;                   // its Reels page, in its child container
    CKvLabel* m_grip = nullptr;
    std::array<CKvButton*, 3> m_modeButtons{};  // wheel, sliders, edit boxes
    std::int32_t m_current = 0;
};
