#include "ui/widgets/CheckButton.h"

#include <algorithm>

#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kLeast = 15;     // the least width and height
constexpr std::int32_t kRadioBox = 15;  // cells of "RadioButton": 15 wide, 16 high
constexpr std::int32_t kRadioCellHeight = 16;
constexpr std::int32_t kCheckBox = 17;
constexpr std::int32_t kTextGap = 6;

}  // namespace

CKvCheckButton::CKvCheckButton(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& text,
                               bool checked, std::int32_t radioGroup, const CKvString& name,
                               CKvEventTarget* commandTarget)
    : CKvWindow(parent, rect, {.visible = visible, .noSurface = false}, name),
      m_commandTarget(commandTarget ? commandTarget : (parent ? parent->GetOwner() : nullptr)),
      m_text(text),
      m_checked(checked),
      m_radioGroup(radioGroup) {
    AddTypeId<CKvCheckButton>();
    m_background = WidgetImage(radioGroup != 0 ? "RadioButton" : "Button");
    if (radioGroup == 0) m_checkMark = WidgetImage("CheckMark");
    InheritBackground();
    // The base constructor placed the rect before this class could constrain it.
    SetGeometry({rect.left, rect.top, rect.left, rect.top}, true);
    SetGeometry(rect, true);
    Invalidate();
}

CKvCheckButton::~CKvCheckButton() = default;

void CKvCheckButton::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    if (newRect == oldRect || m_settingMargins) return;
    newRect.right = std::max(newRect.right, newRect.left + kLeast);
    newRect.bottom = std::max(newRect.bottom, newRect.top + kLeast);
    const std::int32_t e = std::max(0, 19 - newRect.Height());
    const CKvMargins margins{.left = 2, .top = e / 2, .right = std::max(0, 17 - newRect.Width()), .bottom = e - e / 2};
    if (margins == GetBorderMargins()) return;
    m_settingMargins = true;
    SetBorder(margins);
    m_settingMargins = false;
}

void CKvCheckButton::OnToggled() {
    GetQueue()->PostEvent(std::make_unique<CKvCheckButtonEvent>(m_commandTarget, this, m_checked));
}

void CKvCheckButton::SetChecked(bool checked, bool notify) {
    if (checked == m_checked) return;
    m_checked = checked;
    if (notify) OnToggled();
    Invalidate();
}

void CKvCheckButton::SetText(const CKvString& text) {
    if (text.View() == m_text.View()) return;
    m_text = text;
    Invalidate();
}

void CKvCheckButton::SetCustomTextColour(std::uint32_t colour) {
    m_customTextColour = colour;
    m_hasCustomTextColour = true;
    Invalidate();
}

std::int32_t CKvCheckButton::GetFittedWidth() const {
    const std::int32_t box = GetBorderMargins().left + (m_radioGroup != 0 ? kRadioBox : kCheckBox);
    if (m_text.IsEmpty()) return std::max(kLeast, box);
    // A pixel to spare after the text, which the clipped drawing would otherwise cut.
    return box + kTextGap + WidgetText::Font().MeasureText(m_text.GetText(), WidgetText::kSize).width + 1;
}

void CKvCheckButton::CancelDrag() {
    if (!m_pressed) return;
    m_pressed = false;
    Invalidate();
}

void CKvCheckButton::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible) CancelDrag();
}

void CKvCheckButton::SetEnabled(bool enabled) {
    if (enabled != IsEnabled()) Invalidate();
    CKvWindow::SetEnabled(enabled);
    if (!enabled) CancelDrag();
}

bool CKvCheckButton::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    switch (mouse.kind) {
        case EMouseKind::Enter:
        case EMouseKind::Leave:
            m_hot = mouse.kind == EMouseKind::Enter;
            Invalidate();
            return true;
        case EMouseKind::LeftPress:
            SetCapture(true);
            m_pressed = true;
            Invalidate();
            return true;
        case EMouseKind::LeftRelease: {
            if (!m_pressed) return true;
            ReleaseCapture();
            m_pressed = false;
            CKvPoint local{mouse.x, mouse.y};
            MapPointToLocal(local);
            const bool inside = local.x >= 0 && local.y >= 0 && local.x < Width() && local.y < Height();
            if (inside && !(m_radioGroup != 0 && m_checked)) {
                m_checked = !m_checked;
                OnToggled();
                if (m_radioGroup != 0 && GetParent()) {
                    for (CKvWindow* sibling : GetParent()->GetChildren()) {
                        if (sibling == this || !sibling->IsKindOf<CKvCheckButton>()) continue;
                        auto* other = static_cast<CKvCheckButton*>(sibling);
                        if (other->m_radioGroup == m_radioGroup) other->SetChecked(false, false);
                    }
                }
            }
            Invalidate();
            return true;
        }
        default:
            return true;
    }
}

void CKvCheckButton::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const std::uint32_t background = GetBackground();
    scope.Clear(background);
    const bool enabled = IsEnabled();
    const std::int32_t middle = (paintRect.top + paintRect.bottom) / 2;
    CKvRect box;
    if (m_radioGroup != 0) {
        box = {0, 0, kRadioBox, kRadioBox};
        box.Align(paintRect.left, middle, 0, 2);
        const std::int32_t column = m_checked ? kRadioBox : 0;
        const std::int32_t row = !enabled ? 3 : m_pressed ? 2 : m_hot ? 1 : 0;
        if (m_background) {
            scope.DrawImage(*m_background,
                            {column, row * kRadioCellHeight, column + kRadioBox, (row + 1) * kRadioCellHeight},
                            {box.left, box.top}, 256, true);
        }
    } else {
        box = {0, 0, kCheckBox, kCheckBox};
        box.Align(paintRect.left, middle, 0, 2);
        // The button atlas's medium cell; its state rows are 25 pixels apart.
        const std::int32_t row = !enabled ? 75 : m_pressed ? 50 : m_hot ? 25 : 0;
        if (m_background) {
            scope.DrawImageFrame(*m_background, {34, row, 51, row + 19}, {42, row + 9}, box, {}, background != 0);
        }
        if (m_checked && m_checkMark) {
            CKvRect mark{0, 0, static_cast<std::int32_t>(m_checkMark->GetWidth()),
                         static_cast<std::int32_t>(m_checkMark->GetHeight())};
            mark.Align((box.left + box.right) / 2, (box.top + box.bottom) / 2, 2, 2);
            scope.DrawImageAt(*m_checkMark, {mark.left, mark.top}, 256, true);
        }
    }
    if (m_text.IsEmpty()) return;
    const std::uint32_t colour = m_hasCustomTextColour ? m_customTextColour
                                 : enabled             ? WidgetText::kColour
                                                       : WidgetText::kDisabledColour;
    scope.DrawTextClipped(m_text.GetText(), {box.right + kTextGap, (box.top + box.bottom) / 2}, paintRect,
                          WidgetText::Font(), WidgetText::kSize, colour, 0, 2, nullptr);
}

bool CKvCheckButtonEvent::Mentions(const CKvEventTarget* object) const {
    return source == object;
}
