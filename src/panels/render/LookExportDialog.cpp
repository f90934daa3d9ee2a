#include "panels/render/LookExportDialog.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/Path.h"
#include "core/settings/SettingsInterface.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "imaging/ImageBuffer.h"
#include "output/looks/LookExportJob.h"
#include "panels/grading/LutSelector.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FileDialogRequest.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/Label.h"

namespace {

/// One box: its settings key, its label, its rectangle, and whether it is ever enabled.
struct SBox {
    const char* key;
    const char* label;
    CKvRect rect;
    bool exported;
};

constexpr SBox kBoxes[CKvLookExportDialog::Count] = {
    {"Application.ExportDialog.DPX",
     "$$$/LookBrowser/ExportDialog/Checkboxes/SMPTEDPX=Image in SMPTE DPX Format",
     {20, 80, 400, 101},
     true},
    {"Application.ExportDialog.Stwo",
     "$$$/LookBrowser/ExportDialog/Checkboxes/STwo=S.two LUT (1D)",
     {20, 111, 400, 132},
     false},
    {"Application.ExportDialog.BlackMagic",
     "$$$/LookBrowser/ExportDialog/Checkboxes/BlackMagic=BlackMagic Gamma Table (1D)",
     {20, 142, 400, 163},
     false},
    {"Application.ExportDialog.Clipster",
     "$$$/LookBrowser/ExportDialog/Checkboxes/Clipster=Clipster LUT (1D)",
     {20, 173, 400, 194},
     false},
    {"Application.ExportDialog.SonySRW",
     "$$$/LookBrowser/ExportDialog/Checkboxes/SonySRW=Sony SRW LUT (1D)",
     {20, 204, 400, 225},
     false},
    {"Application.ExportDialog.FilmLight",
     "$$$/LookBrowser/ExportDialog/Checkboxes/Filmlight=FilmLight Truelight LUT (1D/3D)",
     {20, 235, 400, 256},
     true},
    {"Application.ExportDialog.LUTher",
     "$$$/LookBrowser/ExportDialog/Checkboxes/Thomson=Thomson LUTher Box LUT (3D)",
     {20, 266, 400, 287},
     true},
    {"Application.ExportDialog.ThreeDL",
     "$$$/LookBrowser/ExportDialog/Checkboxes/3DL=3DL (3D)",
     {20, 297, 400, 328},
     true},
    {"Application.ExportDialog.CDL",
     "$$$/LookBrowser/ExportDialog/Checkboxes/ASC=ASC CDL (1D)",
     {20, 338, 400, 359},
     false},
    {"Application.ExportDialog.Cube",
     "$$$/LookBrowser/ExportDialog/Checkboxes/KorvexCube=Korvex .cube LUT (1D/3D)",
     {20, 369, 400, 390},
     true},
};

constexpr std::uint32_t kErrorColour = 0xff0000ffu;
constexpr std::uint32_t kTextColour = 0xffffffffu;

}  // namespace

CKvLookExportDialog::CKvLookExportDialog(CKvWindowContainer* parent, const CKvPoint& centre, const CKvGrading& grading,
                                         const CKvString& lookPath, std::unique_ptr<CKvImageBuffer> picture,
                                         IKvSettings& settings)
    : CKvWindow(parent,
                {centre.x - kWidth / 2, centre.y - kHeight / 2, centre.x - kWidth / 2 + kWidth,
                 centre.y - kHeight / 2 + kHeight},
                {.visible = true}, CKvString("ExportDialog")),
      m_settings(settings),
      m_look(MakeRef<CKvGrading>(grading)),
      m_picture(std::move(picture)) {
    SetMovable(true);
    SetCloseButtonVisible(true, false);  // closing deletes the dialog, stopping an export that runs
    SetBackground(0xff3a3a3au);
    SplitPath(lookPath, nullptr, nullptr, &m_defaultName, nullptr);
    CKvWindowContainer* children = &GetChildren();
    // The controls stand below the title strip.
    const auto below = [](CKvRect rect) {
        rect.top += kTitleHeight;
        rect.bottom += kTitleHeight;
        return rect;
    };
    constexpr std::int32_t top = kTitleHeight;
    (void)new CKvLabel(children, {8, 8}, 0, 3, true, Tr("$$$/LookBrowser/ExportDialog/ExportLook/Title=Export Look"),
                       14.0f);
    (void)new CKvLabel(children, {20, 20 + top}, 0, 0, true,
                       Tr("$$$/LookBrowser/ExportDialog/Labels/Help=By default, the exported ZIP archive contains\nthe "
                          ".look file and the current frame (if available)\nin JPEG format. You can specify which "
                          "additional files\nshould be exported, by checking the boxes below:"));
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        const SBox& box = kBoxes[i];
        m_boxes[i] = new CKvCheckButton(children, below(box.rect), true, Tr(box.label),
                                        settings.GetBool(CKvString(box.key), true), 0, CKvString(box.key), this);
        m_boxes[i]->SetEnabled(box.exported);
        // Only as wide as its text: the boxes that cannot be exported are shaded, and so are all while exporting.
        CKvRect fitted = m_boxes[i]->GetRect();
        fitted.right = std::min(fitted.right, fitted.left + m_boxes[i]->GetFittedWidth());
        m_boxes[i]->SetGeometry(fitted, true);
    }
    (void)new CKvLabel(children, {20, 400 + top}, 0, 0, true,
                       Tr("$$$/LookBrowser/ExportDialog/Labels/Add=Add the following LUT to the exported look:"));
    m_lut = new CKvLutSelector(children, below({20, 420, 300, 441}),
                               Tr("$$$/LookBrowser/ExportDialog/LUTSelector/NoAdditional=No additional LUT"),
                               CKvString("AdditionalLUT"), this);
    m_lut->SelectLut(settings.GetString(CKvString("Application.ExportDialog.AdditionalLUT"), CKvString()), false);
    m_export = new CKvButton(children, below({20, 462, 100, 483}),
                             {.text = Tr("$$$/LookBrowser/ExportDialog/Buttons/Export=Export"),
                              .name = CKvString("Export"),
                              .commandTarget = this});
    // Leaves as the close button does, stopping an export that runs.
    m_cancel = new CKvButton(children, below({320, 462, 400, 483}),
                             {.text = Tr("$$$/LookBrowser/ExportDialog/Buttons/Cancel=Cancel"),
                              .name = CKvString("Cancel"),
                              .commandTarget = this});
    m_status = Tr("$$$/LookBrowser/ExportDialog/Labels/Ready=Ready.");
    m_statusLabel = new CKvLabel(children, {110, 472 + top}, 0, 1, true, m_status);
    SetModal(true);
}

CKvLookExportDialog::~CKvLookExportDialog() {
    m_closing = true;
    m_job.reset();  // stops the export and deletes an unfinished archive before the look and picture go
    for (std::size_t i = 0; i < m_boxes.size(); ++i) m_settings.Set(CKvString(kBoxes[i].key), m_boxes[i]->IsChecked());
    m_settings.Set(CKvString("Application.ExportDialog.AdditionalLUT"), m_lut->GetSelectedLut());
    const CKvRect rect = GetRect();
    m_settings.Set(CKvString("Application.ModalDialogPosition"),
                   CKvPoint{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

void CKvLookExportDialog::SetVisible(bool visible) {
    if (visible || m_closing) {
        CKvWindow::SetVisible(visible);
        return;
    }
    m_closing = true;
    CKvWindow::SetVisible(false);
    EndModal();
    if (CKvEventQueue* queue = GetQueue()) queue->DeleteLater(this);
}

void CKvLookExportDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    DialogBox::PaintPanel(scope, *this);
}

bool CKvLookExportDialog::StartExport(const CKvString& path) {
    if (m_job || path.IsEmpty()) return false;
    for (CKvCheckButton* box : m_boxes) box->SetEnabled(false);
    m_export->SetEnabled(false);
    m_look->ApplyGrayOut();
    if (const CKvString& lut = m_lut->GetSelectedLut(); !lut.IsEmpty()) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("LUT"));
        (void)layer->SetText(CKvString("LUT"), lut, CKvString());
        (void)m_look->AddLayer(std::move(layer));
    }
    const CKvLookPackageContents contents{
        .dpx = m_boxes[Dpx]->IsChecked(),
        .truelight = m_boxes[FilmLight]->IsChecked(),
        .cube = m_boxes[Cube]->IsChecked(),
        .luther = m_boxes[Luther]->IsChecked(),
        .threeDL = m_boxes[ThreeDL]->IsChecked(),
        .lookLutSize = m_settings.GetUInt(CKvString("LookBrowser.LookLUTSize"), 8),
    };
    CKvEventQueue* queue = GetQueue();
    // The job's thread tells the window through the queue; the window outlives the job, which it owns.
    m_job = std::make_unique<CKvLookExportJob>(
        m_look, m_picture.get(), contents, path, [this, queue](const CKvString& message, bool error, bool finished) {
            if (queue)
                queue->PostEvent(std::make_unique<CKvMessageEvent>(
                    this, nullptr, message + (error ? "1" : "0") + (finished ? "1" : "0")));
        });
    if (!m_job->Start()) {
        m_job.reset();
        OnStatus(Tr("$$$/LookBrowser/ExportDialog/Labels/ErrorDuringExport=Error during look export.") + "11");
        return false;
    }
    return true;
}

void CKvLookExportDialog::OnStatus(const CKvString& text) {
    if (text.GetLength() < 2) return;
    const bool error = text.GetText()[text.GetLength() - 2] == '1';
    const bool finished = text.GetText()[text.GetLength() - 1] == '1';
    m_status = text.Left(text.GetLength() - 2);
    m_error = error;
    m_statusLabel->SetText(m_status);
    m_statusLabel->SetTextColour(error ? kErrorColour : kTextColour);
    Invalidate();
    if (!error && !finished) return;
    if (m_job) {
        m_job->Wait();
        const bool succeeded = m_job->Succeeded();
        m_job.reset();
        if (succeeded) SetVisible(false);
    }
}

bool CKvLookExportDialog::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.source == m_cancel && button.kind == EButtonEventKind::Click) {
                SetVisible(false);
                return true;
            }
            if (button.source != m_export || m_job) return true;
            SKvFileDialogRequest request;
            request.owner = this;
            request.title = Tr("$$$/LookBrowser/ExportDialog/ExportLook/Title=Export Look");
            request.fileName = m_defaultName + ".zip";
            request.filters = Tr("$$$/LookBrowser/ExportDialog/ExportLook/FileTypes=ZIP Archives;*.zip");
            request.confirmButton = EDialogButton::Export;
            request.confirmReplace = true;
            request.testWrite = true;
            request.section = CKvString("Application.ExportDialog");
            GetChildren().GetRoot().ShowFileDialog(request);
            return true;
        }
        case EEventType::DialogResult: {
            SetModal(true);
            const auto& result = static_cast<const CKvDialogResultEvent&>(event);
            if (result.code == EDialogResult::Export || result.code == EDialogResult::Save ||
                result.code == EDialogResult::OK)
                (void)StartExport(result.text);
            return true;
        }
        case EEventType::Message:
            if (event.target == this) {
                OnStatus(static_cast<const CKvMessageEvent&>(event).GetName());
                return true;
            }
            break;
        case EEventType::CheckButton:
            return true;
        case EEventType::Key: {
            // Escape leaves as Cancel does.
            const auto& key = static_cast<const CKvKeyEvent&>(event);
            if (!key.pressed || key.keyCode != EKeyCode::Escape) break;
            SetVisible(false);
            return true;
        }
        default:
            break;
    }
    return CKvWindow::OnEvent(event);
}
