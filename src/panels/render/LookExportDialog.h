#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/SharedObject.h"
#include "core/String.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvCheckButton;
class CKvGrading;
class CKvImageBuffer;
class CKvLabel;
class CKvLookExportJob;
class CKvLutSelector;
class IKvSettings;

/// The look export: a modal window that packs one look into a verified ZIP archive (the look, the current picture
/// through it as JPEG and, ticked, DPX, and the LUTs baked from it as Truelight, .cube, LUTher and 3DL). The
/// boxes and the added LUT are kept in the user settings. Export asks for the archive's path, then the package is
/// written on a thread of its own; its statuses show under the button. A verified package closes the window; an
/// error stays shown in red until the window is closed (Cancel, Escape or its close button). Closing while the
/// export runs stops it and deletes the unfinished archive. The window deletes itself when hidden. Main thread only.
class CKvLookExportDialog final : public CKvWindow {
public:
    static constexpr std::int32_t kWidth = 420;
    /// The title strip above the controls, which keep their places below it.
    static constexpr std::int32_t kTitleHeight = 30;
    static constexpr std::int32_t kHeight = 510 + kTitleHeight;

    /// The boxes in their order on the window; the 1D formats are never exported and stay disabled.
    enum EBox : std::int32_t { Dpx, STwo, BlackMagic, Clipster, SonySrw, FilmLight, Luther, ThreeDL, Cdl, Cube, Count };

    /// Shows itself at once, centred on `centre`. The dialog exports a copy of `grading`; `picture` (may be null)
    /// is the current frame before the look.
    CKvLookExportDialog(CKvWindowContainer* parent, const CKvPoint& centre, const CKvGrading& grading,
                        const CKvString& lookPath, std::unique_ptr<CKvImageBuffer> picture, IKvSettings& settings);
    ~CKvLookExportDialog() override;
    CKvLookExportDialog(const CKvLookExportDialog&) = delete;
    CKvLookExportDialog& operator=(const CKvLookExportDialog&) = delete;

    /// Hiding deletes the dialog (later, on the queue).
    void SetVisible(bool visible) override;
    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// Starts the export into `path`, as the file dialog's choice does; false while one runs.
    bool StartExport(const CKvString& path);
    [[nodiscard]] bool IsExporting() const { return m_job != nullptr; }
    [[nodiscard]] CKvCheckButton& GetBox(EBox box) const { return *m_boxes[static_cast<std::size_t>(box)]; }
    [[nodiscard]] CKvButton& GetExportButton() const { return *m_export; }
    [[nodiscard]] CKvButton& GetCancelButton() const { return *m_cancel; }
    [[nodiscard]] CKvLutSelector& GetLutSelector() const { return *m_lut; }
    [[nodiscard]] const CKvString& GetStatus() const { return m_status; }
    [[nodiscard]] bool ShowsError() const { return m_error; }

private:
    void OnStatus(const CKvString& text);

    IKvSettings& m_settings;
    CKvRef<CKvGrading> m_look;  // the dialog's own copy
    std::unique_ptr<CKvImageBuffer> m_picture;
    CKvString m_defaultName;
    std::array<CKvCheckButton*, EBox::Count> m_boxes{};
    CKvLutSelector* m_lut = nullptr;
    CKvButton* m_export = nullptr;
    CKvButton* m_cancel = nullptr;
    CKvLabel* m_statusLabel = nullptr;
    CKvString m_status;
    bool m_error = false;
    bool m_closing = false;
    std::unique_ptr<CKvLookExportJob> m_job;  // the export under way; reads m_look and m_picture
};
