#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/String.h"
#include "panels/editors/ClipEditorPanel.h"

class CKvClock;
class CKvEditorDisplayHook;
class CKvFloatingWindow;
class CKvGrading;
class CKvPanScan;
class CKvShotClip;
class CKvStereoAdjustPage;
class CKvStereoFloatingWindowPage;
class CKvStereoGeometryPage;
class CKvStereoReelAssignmentPage;
class CKvStereoReelSetupPage;
class CKvTabbedDialog;
class IKvValueHud;

/// The Stereo 3D tab: the stereoscopic data of one shot on five pages (reel assignment, reel setup, geometry with
/// its automatic alignment, adjust, floating window). The current page decides what the keyframe buttons, the
/// reset and the control panels act on. Every change is one undo step; edits from a control panel that follow
/// each other within half a second join one. Main thread only.
class CKvStereoPanel final : public CKvClipEditorPanel {
public:
    enum ETab : std::uint32_t { ReelAssignmentTab, ReelSetupTab, GeometryTab, AdjustTab, FloatingWindowTab, kTabCount };
    /// The last edit time that refreshes the pages at the next display update.
    static constexpr double kRefreshTime = 1.7976931348623157e308;

    CKvStereoPanel(CKvWindowContainer* parent, IKvClipEditorHost& host, IKvValueHud* hud = nullptr);
    ~CKvStereoPanel() override;

    // IKvClipEditor.
    /// Shots only; other clips clear the panel.
    void SetClip(CKvClip* clip) override;
    [[nodiscard]] bool IsAvailableFor(const CKvClip& clip) const override;
    [[nodiscard]] bool IsEdited() const override;
    void OnShown(bool shown) override;
    void RecordKeyframe() override;
    void DeleteKeyframes() override;
    void DeleteAnimation() override;

    [[nodiscard]] CKvShotClip* GetShot() const { return m_shot; }
    [[nodiscard]] std::uint32_t GetCurrentTab() const;
    [[nodiscard]] CKvString GetCurrentTabTitle() const;
    /// Selects the first page whose title matches ignoring case; no match does nothing.
    void ActivateTab(const CKvString& title);
    /// The Reel Assignment page shows the shot's reels again.
    void RefreshReelAssignment();
    /// Resets the current page's parameters.
    void ResetGeometry();
    /// Resets every stereo parameter of the shot: one undo step.
    void ResetReel();

    // The control panels' entries; each acts only while its page is shown and there is a shot.
    void MirrorReel(bool rightEye, bool vertical);
    void ExchangeReels();
    void OffsetReel(bool rightEye, std::int32_t frames);
    void ResetReelOffset(bool rightEye);
    void CycleSingleFrameStereo();
    /// Kinds: 1 interaxial (pan X), 2 rotation, 3 vertical shift (pan Y), 4 relative scale, 5 split point.
    void AdjustReelFromControlPanel(std::int32_t kind, double delta);
    void ResetReelParameter(std::int32_t kind);
    void EditParallaxFromControlPanel(double delta);
    void ResetParallaxFromControlPanel();
    void EditFloatingWindowFromControlPanel(std::uint32_t corner, double delta);
    void ResetFloatingWindowFromControlPanel(std::uint32_t corner);

    /// Told when the current page changes; not owned, removed before it goes.
    void AddTabListener(IKvChangeListener* listener);
    void RemoveTabListener(IKvChangeListener* listener);

    // What the pages share.
    [[nodiscard]] IKvClipEditorHost& GetHost() const { return m_host; }
    [[nodiscard]] IKvValueHud* GetHud() const { return m_hud; }
    /// The viewer's picture size; -1 while unknown. The sliders' pixel read-outs point here.
    [[nodiscard]] const std::int32_t* GetImageWidth() const { return &m_imageWidth; }
    [[nodiscard]] const std::int32_t* GetImageHeight() const { return &m_imageHeight; }
    /// The shot's time for the engine's current frame.
    [[nodiscard]] double CurrentEditTime() const;
    /// After every change: the shot's track hears of it, the viewer draws the frame again, the tabs recolour.
    void NotifyChanged();
    /// Opens and closes an engine edit around `change`; an empty literal records no undo step.
    void EngineEdit(const char* description, const std::function<void()>& change);
    /// The clock that times the merging of control-panel edits (the process's by default); borrowed.
    void SetClock(CKvClock& clock) { m_merge.SetClock(clock); }
    /// The merging of the pages' control-panel edits into undo steps.
    [[nodiscard]] CKvControlPanelMerge& GetControlPanelMerge() { return m_merge; }

    [[nodiscard]] CKvTabbedDialog& GetTabs() const { return *m_tabs; }
    [[nodiscard]] CKvStereoReelAssignmentPage& GetReelAssignmentPage() const { return *m_assignment; }
    [[nodiscard]] CKvStereoReelSetupPage& GetReelSetupPage() const { return *m_reelSetup; }
    [[nodiscard]] CKvStereoGeometryPage& GetGeometryPage() const { return *m_geometry; }
    [[nodiscard]] CKvStereoAdjustPage& GetAdjustPage() const { return *m_adjust; }
    [[nodiscard]] CKvStereoFloatingWindowPage& GetFloatingWindowPage() const { return *m_floatingWindow; }

    /// Follows the playhead: the pages show the keys at the current frame.
    void OnDisplayUpdated();

    bool OnEvent(CKvEvent& event) override;
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;

private:
    void OnStateRestored(IKvSharedDataHolder* object) override;
    /// Ends every slider drag of the pages, so that none goes on writing into the shot.
    void CancelDrags();
    /// The keyframed object of the current page: the correction, the adjustment or the floating window.
    [[nodiscard]] IKvSharedDataHolder* CurrentKeyedObject() const;
    void ResetReelSetup();
    void ResetAllReelSetupValues();
    void UpdatePages(bool animate);
    void OnTabChanged();

    IKvValueHud* m_hud;  // not owned
    std::unique_ptr<CKvEditorDisplayHook> m_displayHook;
    CKvTabbedDialog* m_tabs = nullptr;  // a child; the dialog owns the pages
    CKvStereoReelAssignmentPage* m_assignment = nullptr;
    CKvStereoReelSetupPage* m_reelSetup = nullptr;
    CKvStereoGeometryPage* m_geometry = nullptr;
    CKvStereoAdjustPage* m_adjust = nullptr;
    CKvStereoFloatingWindowPage* m_floatingWindow = nullptr;
    std::vector<IKvChangeListener*> m_tabListeners;
    CKvShotClip* m_shot = nullptr;  // borrowed; the host replaces it whenever the selection changes
    double m_lastEditTime = kRefreshTime;
    std::int32_t m_imageWidth = -1;
    std::int32_t m_imageHeight = -1;
    CKvControlPanelMerge m_merge;
};
