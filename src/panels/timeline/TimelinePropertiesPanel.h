#pragma once

#include <array>
#include <cstdint>

#include "panels/timeline/TimelineSetupPage.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvScrollBar;
class CKvPlaybackEngine;
class CKvTimelineEditor;

/// The Timeline tab of the grading panel: a row of five tabs over the pages they show. Setup and View show the one
/// Setup page in its two modes; Format Defaults, Reels and Color Space Defaults show the pages that the panels
/// above lend it, and stay disabled while they lend none. Main thread only.
class CKvTimelinePropertiesPanel final : public CKvWindow {
public:
    enum ETab : std::size_t { Setup, View, FormatDefaults, Reels, ColorSpaceDefaults, kTabCount };
    static constexpr std::int32_t kTabWidth = 180;
    static constexpr std::int32_t kPagesTop = 33;

    CKvTimelinePropertiesPanel(CKvWindowContainer* parent, CKvPlaybackEngine* engine,
                               const KvCalibrationChooserMaker& calibration);
    ~CKvTimelinePropertiesPanel() override;
    CKvTimelinePropertiesPanel(const CKvTimelinePropertiesPanel&) = delete;
    CKvTimelinePropertiesPanel& operator=(const CKvTimelinePropertiesPanel&) = delete;

    void SetTimelineEditor(CKvTimelineEditor* editor);
    void SetPlaybackEngine(CKvPlaybackEngine* engine) { m_setup->SetPlaybackEngine(engine); }
    /// Gives a tab its page, a window made in this panel's child container (null takes it away).
    void SetPage(ETab tab, CKvWindow* page);
    /// Shows the pages of the checked tab.
    void UpdatePages();
    void ShowTab(ETab tab);
    /// The Reels page when there is one, else the Setup page.
    void ShowReelsPage();
    void ShowViewPage();
    [[nodiscard]] CKvTimelineSetupPage& GetSetupPage() const { return *m_setup; }
    [[nodiscard]] CKvButton& GetTabButton(ETab tab) const { return *m_tabs[tab]; }
    /// Shown under the Setup page while the panel is narrower than the page: it brings the page's right part in.
    [[nodiscard]] CKvScrollBar& GetSetupScrollBar() const { return *m_setupScroll; }
    [[nodiscard]] ETab GetCheckedTab() const;

    bool OnEvent(CKvEvent& event) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnScrollBarChanged(CKvWindow* scrollBar) override;

private:
    void Check(ETab tab);
    void Layout();

    // In the panel's child container, which deletes them with it.
    std::array<CKvButton*, kTabCount> m_tabs{};
    CKvTimelineSetupPage* m_setup = nullptr;
    CKvScrollBar* m_setupScroll = nullptr;
    std::array<CKvWindow*, kTabCount> m_pages{};  // the lent pages; none for Setup and View
};
