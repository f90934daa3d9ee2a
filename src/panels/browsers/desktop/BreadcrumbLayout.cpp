#include <algorithm>
#include <set>

#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/browsers/desktop/BreadcrumbMenu.h"
#include "raster/Font.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kH = CKvBreadcrumbControl::kHeight;

std::int32_t TextWidth(const CKvString& text, float size) {
    if (text.IsEmpty()) return 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    return WidgetText::Font().MeasureText(text.GetText(), size, &first, &last).width;
}

void Place(CKvWindow& window, std::int32_t left, std::int32_t right, bool show = true) {
    window.SetGeometry({left, 0, std::max(left + 1, right), kH}, true);
    window.SetVisible(show);
}

}  // namespace

std::int32_t CKvBreadcrumbControl::SegmentWidth(std::size_t i) const {
    return TextWidth(m_segments[i]->GetText(), WidgetText::kSize);
}

std::int32_t CKvBreadcrumbControl::GetFullWidth() const {
    if (m_segments.empty()) return -1;
    std::int32_t width = 100 + 240;
    for (std::size_t i = 0; i < m_segments.size(); ++i) width += SegmentWidth(i) + 30;
    return width;
}

bool CKvBreadcrumbControl::FitsOuterCrumbs() const {
    const auto n = static_cast<std::int32_t>(m_segments.size());
    if (n == 0) return false;
    // The first two and the last two, each once: a path of fewer than four levels has fewer of them.
    std::set<std::int32_t> outer;
    for (const std::int32_t i : {0, 1, n - 2, n - 1})
        if (i >= 0 && i < n) outer.insert(i);
    std::int32_t width = 100 + 260;
    for (const std::int32_t i : outer) width += SegmentWidth(static_cast<std::size_t>(i)) + 30;
    return width < Width();
}

bool CKvBreadcrumbControl::FitsLastCrumbs() const {
    const std::size_t n = m_segments.size();
    if (n == 0) return false;
    const std::int32_t start = n == 1 ? 100 : SegmentWidth(n - 2) + 130;
    return start + SegmentWidth(n - 1) + 30 + 260 < Width();
}

void CKvBreadcrumbControl::PlaceCrumb(std::size_t i, std::int32_t& x) {
    const std::int32_t w = SegmentWidth(i);
    Place(*m_segments[i], x, x + w + 10);
    Place(*m_arrows[i], x + w + 10, x + w + 30);
    x += w + 30;
}

void CKvBreadcrumbControl::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    if (!m_freeArea || !m_menu) return;  // still being made
    const std::int32_t W = Width();
    const std::int32_t full = GetFullWidth();
    m_allFit = full < W;  // a bar without segments fits too
    if (m_allFit) m_hovered = true;

    std::int32_t x = 2;
    if (!m_caption->GetText().IsEmpty()) {
        x = std::max(TextWidth(m_caption->GetText(), m_caption->GetFontSize()), m_minimumCaptionWidth) + 5;
        m_caption->AlignToRect({0, 0, x - 5, kH});
        m_caption->SetVisible(true);
    } else {
        m_caption->SetVisible(false);
    }
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->SetVisible(false);
        m_arrows[i]->SetVisible(false);
    }
    const bool navigation = m_allFit || m_hovered;
    Place(*m_back, W - 120, W - 70, navigation);
    Place(*m_historyButton, W - 70, W - 50, navigation);
    Place(*m_forward, W - 50, W, navigation);
    const std::int32_t R = navigation ? W - 120 : W;

    m_ellipsis->SetVisible(false);
    if (m_nameEditMode != 0) {
        // Naming: the name box in place of the desktop buttons and the segments.
        for (CKvWindow* hidden :
             {static_cast<CKvWindow*>(m_typedButton.get()), static_cast<CKvWindow*>(m_desktop.get()),
              static_cast<CKvWindow*>(m_desktopArrow.get()), static_cast<CKvWindow*>(m_freeArea.get()),
              static_cast<CKvWindow*>(m_pathBox.get())})
            hidden->SetVisible(false);
        Place(*m_nameBox, x, std::min(x + 300, R));
        return;
    }
    m_nameBox->SetVisible(false);
    Place(*m_typedButton, x, x + 20);
    Place(*m_desktop, x + 20, x + 80);
    Place(*m_desktopArrow, x + 80, x + 100);
    // The path box stands right of the typed paths' button, whose menu it goes with, over the desktop buttons.
    m_pathBox->SetGeometry({x + 20, 0, std::max(x + 21, R), kH}, true);
    m_freeArea->SetGeometry({x + 100, 0, std::max(x + 101, R), kH}, true);
    const auto showPathBox = [&] {
        m_freeArea->SetVisible(false);
        m_desktop->SetVisible(false);
        m_desktopArrow->SetVisible(false);
        m_pathBox->SetVisible(true);
    };
    if (m_typing || m_typedMenuOpen) {
        // Typing, or choosing a typed path: the path box in place of the desktop buttons and the segments.
        showPathBox();
        return;
    }
    m_pathBox->SetVisible(false);
    m_freeArea->SetVisible(true);

    const std::size_t n = m_segments.size();
    if (n == 0 || m_arrows.size() != n || m_segmentPaths.empty() || W == 1) return;
    std::int32_t c = x + 100;
    if (m_allFit) {
        for (std::size_t i = 0; i < n; ++i) PlaceCrumb(i, c);
        Place(*m_freeArea, c, R);
    } else if (FitsOuterCrumbs()) {
        const std::size_t left = std::min<std::size_t>(2, n);
        for (std::size_t i = 0; i < left; ++i) PlaceCrumb(i, c);
        std::int32_t L = W - 220;
        Place(*m_freeArea, L, R);
        for (std::size_t i = n - 1; i >= 2 && i < n; --i) {
            const std::int32_t w = SegmentWidth(i);
            if (L - c < w + 50) break;
            Place(*m_arrows[i], L - 20, L);
            Place(*m_segments[i], L - 20 - w - 10, L - 20);
            L -= w + 30;
        }
        Place(*m_ellipsis, c, L);
    } else if (FitsLastCrumbs()) {
        Place(*m_ellipsis, c, c + 20);
        c += 20;
        if (n >= 2) PlaceCrumb(n - 2, c);
        PlaceCrumb(n - 1, c);
        Place(*m_freeArea, c, R);
    } else {
        // Not even the last two fit: the path as editable text.
        showPathBox();
    }
}
