#include "panels/grading/ClipPropertiesTabs.h"

#include "core/Dictionary.h"
#include "panels/grading/ClipPropertiesEditor.h"
#include "panels/grading/ColourSpaceDialog.h"
#include "panels/grading/InputFormatPanel.h"
#include "panels/timeline/TimelineEditor.h"
#include "timeline/clips/ShotClip.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"

namespace {

constexpr const char* kButtonTexts[] = {"$$$/ClipProperties/Buttons/Properties=Properties",
                                        "$$$/ClipProperties/Buttons/Format=Format Options",
                                        "$$$/ClipProperties/Buttons/ColorSpace=Color Space"};
constexpr std::int32_t kButtonWidth = 140;
// The pages take the tab's width, down to what the Color Space page's block of controls needs with its margins in
// its compact arrangement; a tab narrower still shows the pages' left part.
constexpr std::int32_t kMinimumPageWidth = CKvColourSpaceDialog::kCompactWidth;

}  // namespace

CKvClipPropertiesTabs::CKvClipPropertiesTabs(CKvWindowContainer* parent, IKvClipEditorHost& host, CKvLookPanel& look,
                                             const CKvString& templateFolder)
    : CKvWindow(parent, {0, 0, 21, 21}, {.visible = true, .noSurface = false}, CKvString("ClipTabs")), m_host(host) {
    SetBackground(0xFF1C1C1Cu);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        CKvButtonOptions options;
        options.text = CKvDictionary::Instance().Translate(CKvString(kButtonTexts[i]));
        options.toggle = true;
        options.commandTarget = this;
        m_buttons[i] = new CKvButton(&GetChildren(), {0, 0, 1, 1}, options);
    }
    m_properties = new CKvClipPropertiesEditor(&GetChildren(), host);
    m_format = new CKvInputFormatPanel(&GetChildren(), host, templateFolder);
    m_colourSpace = new CKvColourSpaceDialog(&GetChildren(), host, &look);
    ShowPage(EPage::Properties);
}

CKvClipPropertiesTabs::~CKvClipPropertiesTabs() = default;

void CKvClipPropertiesTabs::SetClip(CKvClip* clip) {
    m_clip = dynamic_cast<CKvShotClip*>(clip);
    m_properties->SetClip(m_clip);
    m_colourSpace->SetClip(m_clip);
    m_format->SetClip(m_clip, nullptr);
}

bool CKvClipPropertiesTabs::IsAvailableFor(const CKvClip& clip) const {
    return dynamic_cast<const CKvShotClip*>(&clip) != nullptr;
}

bool CKvClipPropertiesTabs::IsEdited() const {
    if (m_clip == nullptr) return false;
    return m_clip->IsReversed() || m_clip->IsStretched() || m_clip->GetMirrorH() || m_clip->GetMirrorV() ||
           m_clip->GetColorOverride();
}

void CKvClipPropertiesTabs::ShowPage(EPage page) {
    const bool changed = page != m_page;
    m_page = page;
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->SetChecked(static_cast<std::size_t>(page) == i, false);
    UpdatePages();
    // The timeline's keyframe strip shows the grading's keyframes beside the format options only.
    if (CKvTimelineEditor* editor = m_host.GetTimelineEditor(); changed && editor != nullptr) editor->OnEditorChanged();
}

void CKvClipPropertiesTabs::UpdatePages() {
    m_properties->SetVisible(m_page == EPage::Properties);
    m_colourSpace->SetVisible(m_page == EPage::ColourSpace);
    // The page shows this shot's options; the timeline's defaults are edited elsewhere.
    if (m_page == EPage::Format) m_format->SetTimelineDefaultsMode(false);
    m_format->SetVisible(m_page == EPage::Format);
    if (m_page == EPage::Format) m_format->BringToFront();
    Invalidate();
}

bool CKvClipPropertiesTabs::OnEvent(CKvEvent& event) {
    if (const auto* button = dynamic_cast<const CKvButtonEvent*>(&event)) {
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            if (button->source == m_buttons[i]) ShowPage(static_cast<EPage>(i));
        return true;
    }
    return CKvWindow::OnEvent(event);
}

void CKvClipPropertiesTabs::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
    const std::int32_t width = newRect.right - newRect.left;
    const std::int32_t height = newRect.bottom - newRect.top;
    // The buttons sit side by side, centred on the window.
    const std::int32_t left = width / 2 - kButtonWidth * std::int32_t(m_buttons.size()) / 2;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const std::int32_t x = left + kButtonWidth * std::int32_t(i);
        m_buttons[i]->SetGeometry({x, 5, x + kButtonWidth, 26}, true);
    }
    const CKvRect page{0, 33, std::max(width, kMinimumPageWidth), std::max(height, 34)};
    m_properties->SetGeometry(page, true);
    m_colourSpace->SetGeometry(page, true);
    m_format->SetGeometry({0, 33, std::max(width, 1), std::max(height, 34)}, true);
}

void CKvClipPropertiesTabs::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
}
