#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Rect.h"
#include "core/String.h"
#include "markup/MarkupDocument.h"
#include "ui/core/Window.h"
#include "ui/markup/LinkHover.h"

class CKvError;

/// Shows an error report as text on a translucent dark red panel, with a link that closes it and, for a report
/// that carries a code, one that turns that warning off for good ("DisabledWarnings." + the code path in the
/// user settings). Any key press or a click on "close" hides it. The application keeps one for the whole run. Its
/// height fits the report shown, up to the height it was made with; its width stays as made.
class CKvErrorDialog final : public CKvWindow {
public:
    CKvErrorDialog(CKvWindowContainer* parent, const CKvRect& rect);
    ~CKvErrorDialog() override;

    /// Shows the report, unless it is a warning the user turned off. Errors (severity 2 and 3) always show.
    void ShowError(const CKvError& error);

    [[nodiscard]] bool AcceptsFocus() override { return true; }
    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] const CKvMarkupDocument& GetDocument() const { return *m_document; }
    [[nodiscard]] const CKvString& GetHoveredLink() const { return m_hover.GetTarget(); }
    [[nodiscard]] const CKvString& GetErrorId() const { return m_errorId; }

private:
    static constexpr std::int32_t kMargin = 10;  // between the panel's edge and its text

    void FitHeightToReport();

    std::unique_ptr<CKvMarkupDocument> m_document;
    CKvLinkHover m_hover;
    CKvString m_errorId;           // the code path of the report shown last
    const std::int32_t m_tallest;  // the height it was made with: a longer report is cut there
    /// Keys that were down when the dialog opened: their repeats and releases belong to what opened it.
    std::vector<std::uint32_t> m_keysHeld;
};
