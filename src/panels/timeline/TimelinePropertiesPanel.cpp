#include "panels/timeline/TimelinePropertiesPanel.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ScrollBar.h"

namespace {

constexpr std::array<const char*, CKvTimelinePropertiesPanel::kTabCount> kTabTexts{
    "$$$/TimelineProperties/Buttons/Setup=Setup",
    "$$$/TimelineProperties/Buttons/View=View",
    "$$$/TimelineProperties/Buttons/Format=Format Defaults",
    "$$$/TimelineProperties/Buttons/Reels=Reels",
    "$$$/TimelineProperties/Buttons/ColorSpaceDefaults=Color Space Defaults",
};

}  // namespace

CKvTimelinePropertiesPanel::CKvTimelinePropertiesPanel(CKvWindowContainer* parent, CKvPlaybackEngine* engine,
                                                       const KvCalibrationChooserMaker& calibration)
    : CKvWindow(parent, {0, 0, 1240, 300}, {.visible = true}, CKvString("TimelineProperties")) {
    SetBackground(0xFF1C1C1Cu);
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        CKvButtonOptions options;
        options.text = CKvDictionary::Instance().Translate(CKvString(kTabTexts[i]));
        options.toggle = true;
        options.commandTarget = this;
        m_tabs[i] = new CKvButton(&GetChildren(), {0, 5, kTabWidth, 26}, options);
    }
    m_setup = new CKvTimelineSetupPage(&GetChildren(), engine, calibration);
    m_setupScroll = new CKvScrollBar(&GetChildren(), {0, 0, 100, CKvScrollBar::kThickness}, false, this);
    m_setupScroll->SetVisible(false);
    Check(Setup);
    UpdatePages();
}

CKvTimelinePropertiesPanel::~CKvTimelinePropertiesPanel() = default;

void CKvTimelinePropertiesPanel::SetTimelineEditor(CKvTimelineEditor* editor) {
    m_setup->SetTimelineEditor(editor);
}

void CKvTimelinePropertiesPanel::SetPage(ETab tab, CKvWindow* page) {
    if (tab == Setup || tab == View || tab >= kTabCount) return;
    m_pages[tab] = page;
    Layout();
    UpdatePages();
}

CKvTimelinePropertiesPanel::ETab CKvTimelinePropertiesPanel::GetCheckedTab() const {
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i]->IsChecked()) return static_cast<ETab>(i);
    return Setup;
}

void CKvTimelinePropertiesPanel::Check(ETab tab) {
    for (std::size_t i = 0; i < m_tabs.size(); ++i) m_tabs[i]->SetChecked(i == tab, false);
}

void CKvTimelinePropertiesPanel::UpdatePages() {
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        if (i != Setup && i != View) m_tabs[i]->SetEnabled(m_pages[i] != nullptr);
    ETab tab = GetCheckedTab();
    if (tab != Setup && tab != View && m_pages[tab] == nullptr) {
        tab = Setup;
        Check(Setup);
    }
    const bool setup = tab == Setup || tab == View;
    m_setup->SetVisible(setup);
    m_setupScroll->SetVisible(setup && Width() < CKvTimelineSetupPage::kNarrowestWidth);
    if (setup) m_setup->SetSetupMode(tab == Setup);
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == nullptr) continue;
        m_pages[i]->SetVisible(i == tab);
        if (i == tab) m_pages[i]->BringToFront();
    }
    Invalidate();
}

void CKvTimelinePropertiesPanel::ShowTab(ETab tab) {
    Check(tab);
    UpdatePages();
}

void CKvTimelinePropertiesPanel::ShowReelsPage() {
    ShowTab(m_pages[Reels] != nullptr ? Reels : Setup);
}

void CKvTimelinePropertiesPanel::ShowViewPage() {
    ShowTab(View);
}

bool CKvTimelinePropertiesPanel::OnEvent(CKvEvent& event) {
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        for (std::size_t i = 0; i < m_tabs.size(); ++i) {
            if (button->source != m_tabs[i]) continue;
            if (button->kind == EButtonEventKind::Click) ShowTab(static_cast<ETab>(i));
            return true;
        }
        return false;
    }
    return CKvWindow::OnEvent(event);
}

void CKvTimelinePropertiesPanel::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
    Layout();
}

void CKvTimelinePropertiesPanel::Layout() {
    const std::int32_t w = Width();
    const std::int32_t h = std::max(kPagesTop + 1, Height());
    const std::int32_t first = w / 2 - 450;
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        const std::int32_t left = first + kTabWidth * static_cast<std::int32_t>(i);
        m_tabs[i]->SetGeometry({left, 5, left + kTabWidth, 26}, true);
    }
    // The Setup page narrows its groups to fit the panel, down to the width their controls need; a panel narrower
    // still shows a part of the page, and a scroll bar under it brings in the rest.
    const bool scrolled = w < CKvTimelineSetupPage::kNarrowestWidth;
    const std::int32_t pageWidth = std::max(CKvTimelineSetupPage::kNarrowestWidth, w);
    m_setupScroll->SetGeometry({0, h - CKvScrollBar::kThickness, w, h}, true);
    m_setupScroll->SetRange(std::uint64_t(pageWidth), std::uint64_t(std::max(w, 1)));
    m_setupScroll->SetSteps(40, std::uint64_t(std::max(w, 1)));
    m_setupScroll->SetVisible(scrolled && m_setup->IsVisible());
    const std::int32_t left = scrolled ? -std::int32_t(m_setupScroll->GetPosition()) : 0;
    m_setup->SetGeometry({left, kPagesTop, left + pageWidth, scrolled ? h - CKvScrollBar::kThickness : h}, true);
    for (CKvWindow* page : m_pages)
        if (page != nullptr) page->SetGeometry({0, kPagesTop, w, h}, true);
}

void CKvTimelinePropertiesPanel::OnScrollBarChanged(CKvWindow* scrollBar) {
    if (scrollBar == m_setupScroll) Layout();
}

void CKvTimelinePropertiesPanel::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible) UpdatePages();
}

void CKvTimelinePropertiesPanel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
}
