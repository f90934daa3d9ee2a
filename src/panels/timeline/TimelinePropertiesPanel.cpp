#include "panels/timeline/TimelinePropertiesPanel.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"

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
    // still shows the page's left part.
    m_setup->SetGeometry({0, kPagesTop, std::max(CKvTimelineSetupPage::kNarrowestWidth, w), h}, true);
    for (CKvWindow* page : m_pages)
        if (page != nullptr) page->SetGeometry({0, kPagesTop, w, h}, true);
}

void CKvTimelinePropertiesPanel::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible) UpdatePages();
}

void CKvTimelinePropertiesPanel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
}
