#include "ui/markup/ErrorDialog.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Error.h"
#include "core/TextLayout.h"
#include "core/settings/ObservableSettings.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/paint/PaintScope.h"

namespace {

using namespace EMarkupStyleFlag;

CKvString DisabledKey(const CKvString& id) {
    return CKvString("DisabledWarnings.") + id;
}

}  // namespace

CKvErrorDialog::CKvErrorDialog(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = false, .noSurface = false}, {}), m_tallest(rect.Height()) {
    const CKvMarkupStyle base("p", Block | Font | Size | Colour, &CKvUIPreferences::Instance().GetRegularFont(), 10.0f,
                              0xFFC8C8C8u, 0, 0, 0);
    m_document = std::make_unique<CKvMarkupDocument>(&base);
    // Looked up from the end of the sheet: links in the dialog are white and underlined.
    m_document->AddStyle(CKvMarkupStyle("a", Underline | Colour, nullptr, 0, 0xFFFFFFFFu, 0, 0, 0));
    m_document->AddStyle(CKvMarkupStyle("large", Size, nullptr, 16.0f, 0, 0, 0, 0));
}

CKvErrorDialog::~CKvErrorDialog() = default;

void CKvErrorDialog::ShowError(const CKvError& error) {
    m_errorId = error.CodePath();
    const EKvSeverity severity = error.GetMaxSeverity();
    const bool grave = severity == EKvSeverity::Error || severity == EKvSeverity::Internal;
    if (!m_errorId.IsEmpty() && !grave &&
        CKvEnvironment::Instance().GetUserSettings().GetBool(DisabledKey(m_errorId), false)) {
        return;
    }
    SetVisible(true);
    m_document->Clear();
    m_hover.Clear();

    // The report's text is escaped: a message or a file name never becomes markup.
    CKvString report = error.ToText(0, false);
    ToHtmlParagraphs(report);
    (void)m_document->AppendMarkup(report);
    CKvDictionary& dictionary = CKvDictionary::Instance();
    (void)m_document->AppendMarkup(
        CKvString("<center><br><br><br><h4><a href=\"close\">") +
        dictionary.Translate("$$$/ErrorDialog/Labels/Press=Press any key or click here to close") +
        "</a></h4></center>");
    if (!m_errorId.IsEmpty()) {
        (void)m_document->AppendMarkup(
            CKvString("<center><br><br><h4><a href=\"dontshow\">") +
            dictionary.Translate("$$$/ErrorDialog/Labels/Click=Click here to permanently disable this warning.") +
            "</a></h4></center>");
    }

    FitHeightToReport();

    CKvEventQueue& queue = GetUIHost().GetEventQueue();
    m_keysHeld = queue.GetKeysDown();
    Render(true);
    BringToFront();
    queue.SetFocus(this);
}

void CKvErrorDialog::FitHeightToReport() {
    // The text is laid out inside a margin of kMargin, as Paint draws it; a one-line message makes a low box.
    const std::int32_t width = Width();
    const CKvRect laid = m_document->GetRoot().LayoutAt({kMargin, kMargin, width - kMargin, kMargin + m_tallest}, true);
    const std::int32_t height = std::clamp(laid.bottom + kMargin, 2 * kMargin, std::max(m_tallest, 2 * kMargin));
    if (height == Height()) return;
    // Its top left corner stays where it can: that is the place the application keeps for it from run to run.
    const CKvRect& rect = GetRect();
    SetGeometry({rect.left, rect.top, rect.left + width, rect.top + height}, false);
    // Moved low while it was low, it rises as far as a longer report needs to stay on the screen.
    FitToScreen();
}

bool CKvErrorDialog::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Key) {
        const auto& key = static_cast<const CKvKeyEvent&>(event);
        const auto held = std::find(m_keysHeld.begin(), m_keysHeld.end(), key.keyCode);
        if (!key.pressed) {
            // A key coming up belongs to a press that opened the dialog or already closed it.
            if (held != m_keysHeld.end()) m_keysHeld.erase(held);
            return true;
        }
        // The key that opened the dialog repeating answers nothing; a fresh press closes it.
        if (held == m_keysHeld.end()) SetVisible(false);
        return true;
    }
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    if (mouse.kind != EMouseKind::Move && mouse.kind != EMouseKind::LeftPress) return false;

    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    if (m_hover.Update(*m_document, local)) Render(true);
    if (mouse.kind == EMouseKind::LeftPress) {
        if (m_hover.GetTarget().EqualsNoCase("close")) {
            SetVisible(false);
        } else if (m_hover.GetTarget().EqualsNoCase("dontshow")) {
            CKvEnvironment::Instance().GetUserSettings().Set(DisabledKey(m_errorId), true);
            SetVisible(false);
        }
    }
    return true;
}

void CKvErrorDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(0xC8000064u);
    scope.DrawRect(paintRect, 0xFF0000FFu);
    CKvRasterImage* pixels = scope.GetSurface().GetPixels();
    if (pixels) m_document->Draw(*pixels, GrownRect(paintRect, -kMargin), nullptr, nullptr, false, false);
    m_hover.Paint(scope, 0x50000050u, 0xFFC8C8FFu);
}
