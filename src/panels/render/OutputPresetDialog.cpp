#include "panels/render/OutputPresetDialog.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/Dictionary.h"
#include "core/PathOps.h"
#include "core/settings/Settings.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/TabbedDialog.h"

namespace {

constexpr const char* kLoadError = "$$$/RenderDialog/OutputPreset/ErrorDialog/Label/Error=Error Loading Profile";

// What a preset's name may hold: letters, digits, blanks and the punctuation that no shell or file system here
// takes for syntax; anything beyond ASCII too.
[[nodiscard]] bool IsValidPresetName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || std::isalnum(byte)) continue;
        if (std::string_view(" _-.^&'@()[],$=!#{}%+").find(c) == std::string_view::npos) return false;
    }
    return true;
}

[[nodiscard]] bool EndsWithNoCase(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && CKvString(text.substr(text.size() - n).c_str()).EqualsNoCase(end);
}

}  // namespace

CKvOutputPresetDialog::CKvOutputPresetDialog(CKvWindowContainer* parent, CKvEventTarget* owner,
                                             const CKvString& templateFolder, const CKvString& presetFolder,
                                             KvCodecSource codecs)
    : CKvWindow(parent, CKvRect{0, 0, kWidth, kHeight}, {.visible = false}, CKvString("OutputPresetDialog")),
      m_owner(owner),
      m_presetFolder(presetFolder) {
    SetBackground(0xFF2B2B2Bu);
    SetMovable(true);
    SetCloseButtonVisible(true, false);
    CKvWindowContainer* children = &GetChildren();
    m_title = std::make_unique<CKvLabel>(children, CKvPoint{8, 8}, 0, 3, true,
                                         Tr("$$$/RenderDialog/OutputPreset/Title/Create=Create Output Preset"), 14.0f);
    m_tabs = std::make_unique<CKvTabbedDialog>(children, CKvRect{1, 24, kWidth - 1, 555}, true, false, this, 120);
    const CKvRect pageRect{0, 54, kWidth, 555};
    struct Tab {
        const char* title;
        const char* file;
        std::function<CKvEncoderPage*(CKvWindowContainer*, const CKvString&)> make;
    };
    const Tab tabs[] = {
        {"$$$/RenderDialog/OutputPreset/Tabs/Frame=Frame Sequence", "FrameSequence.kvtp",
         [&](CKvWindowContainer* in, const CKvString& text) { return new CKvFrameSequencePage(in, pageRect, text); }},
        {"$$$/RenderDialog/OutputPreset/Tabs/AVI=AVI", "AVI.kvtp",
         [&](CKvWindowContainer* in, const CKvString& text) { return new CKvAviPage(in, pageRect, text, codecs); }},
        {"$$$/RenderDialog/OutputPreset/Tabs/QuickTime=QuickTime", "QuickTime.kvtp",
         [&](CKvWindowContainer* in, const CKvString& text) {
             return new CKvQuickTimePage(in, pageRect, text, codecs);
         }},
        {"$$$/RenderDialog/OutputPreset/Tabs/NativeMOV=Native MOV", "InternalQuickTime.kvtp",
         [&](CKvWindowContainer* in, const CKvString& text) { return new CKvNativeMovPage(in, pageRect, text); }},
        {"$$$/RenderDialog/OutputPreset/Tabs/KHSS=KHSS", "KHSS.kvtp",
         [&](CKvWindowContainer* in, const CKvString& text) { return new CKvKhssPage(in, pageRect, text); }},
    };
    for (const Tab& tab : tabs) {
        CKvString text;
        const std::string path = (std::filesystem::path(templateFolder.Str()) / tab.file).string();
        if (!LoadFromFile(text, CKvString(path.c_str()), false)) continue;  // no template, no tab
        m_tabs->AddPage(Tr(tab.title), tab.make(&m_tabs->GetChildren(), text));
    }
    if (m_tabs->GetPageCount() > 0) m_tabs->SelectPage(0, 0);
    m_name = std::make_unique<CKvEditBox>(children, CKvRect{16, 563, 400, 584},
                                          CKvEditBoxOptions{.name = CKvString("PresetName"), .listener = this});
    m_name->SetPlaceholder(
        Tr("$$$/RenderDialog/OutputPreset/EditBoxes/EmptyLabel/Name=(Enter a name for this preset)"));
    m_save = std::make_unique<CKvButton>(children, CKvRect{400, 563, 492, 584},
                                         CKvButtonOptions{.text = Tr("$$$/RenderDialog/OutputPreset/Buttons/Save=Save"),
                                                          .name = CKvString("Save"),
                                                          .commandTarget = this});
    m_cancel =
        std::make_unique<CKvButton>(children, CKvRect{492, 563, 584, 584},
                                    CKvButtonOptions{.text = Tr("$$$/RenderDialog/OutputPreset/Buttons/Cancel=Cancel"),
                                                     .name = CKvString("Cancel"),
                                                     .commandTarget = this});
    m_save->SetEnabled(false);
}

CKvOutputPresetDialog::~CKvOutputPresetDialog() {
    m_tabs.reset();
    m_title.reset();
    m_name.reset();
    m_save.reset();
    m_cancel.reset();
}

CKvEncoderPage* CKvOutputPresetDialog::GetCurrentPage() const {
    return m_tabs->GetPageCount() > 0 ? dynamic_cast<CKvEncoderPage*>(m_tabs->GetCurrentPage()) : nullptr;
}

void CKvOutputPresetDialog::Report(const char* title, const char* text) {
    if (CKvWindowContainer* parent = GetParent()) parent->ShowMessageDialog(this, Tr(title), Tr(text), 1, 300);
}

bool CKvOutputPresetDialog::LoadPreset(const CKvString& path) {
    if (!path.IsEmpty()) {
        CKvString text;
        if (!LoadFromFile(text, path, false)) {
            Report(kLoadError,
                   "$$$/RenderDialog/OutputPreset/ErrorDialog/Text/ReadingError=The profile could not be "
                   "loaded; error reading file.");
            return false;
        }
        CKvSettings loaded(&text, CKvString("EncodingProfile"), false);
        if (!loaded.Load()) {
            Report(kLoadError,
                   "$$$/RenderDialog/OutputPreset/ErrorDialog/Text/ParsingError=XML parsing error; the "
                   "profile seems to be damaged.");
            return false;
        }
        CKvString id = loaded.GetString(CKvString("EncoderID"), CKvString());
        // The retired QuickTime encoders' profiles have no tab.
        if (id.EqualsNoCase("Korvex.QuickTime") || id.EqualsNoCase("Korvex.LibQuickTime")) id = CKvString();
        CKvEncoderPage* match = nullptr;
        for (std::uint32_t i = 0; i < m_tabs->GetPageCount() && !id.IsEmpty() && !match; ++i)
            if (auto* page = dynamic_cast<CKvEncoderPage*>(m_tabs->GetPage(i));
                page && page->GetEncoderID().StartsWith(id, false))
                match = page;
        if (match == nullptr) {
            Report(kLoadError,
                   "$$$/RenderDialog/OutputPreset/ErrorDialog/Text/NotCompatible=The profile is not "
                   "compatible with this program version.");
            return false;
        }
        match->FromProfile(loaded);
        (void)loaded.Save(false);
        match->SetProfileText(text);
        m_tabs->ShowPage(match, 1);
    }
    SetVisible(true);
    SetModal(true);
    return true;
}

CKvString CKvOutputPresetDialog::GetPresetPath() const {
    std::string path = (std::filesystem::path(m_presetFolder.Str()) / m_name->GetText().Str()).string();
    if (!EndsWithNoCase(path, ".kepf")) path += ".kepf";
    return CKvString(path.c_str());
}

void CKvOutputPresetDialog::ValidateName() {
    m_save->SetEnabled(IsValidPresetName(m_name->GetText().Str()) && GetCurrentPage() != nullptr);
}

void CKvOutputPresetDialog::PressSave() {
    ValidateName();
    if (!m_save->IsEnabled()) return;
    std::error_code failed;
    std::filesystem::create_directories(m_presetFolder.Str(), failed);
    if (std::filesystem::exists(GetPresetPath().Str(), failed)) {
        m_asking = true;
        if (CKvWindowContainer* parent = GetParent())
            parent->ShowMessageDialog(
                this, Tr("$$$/RenderDialog/OutputPreset/ErrorDialog/Label/Overwrite=Overwrite Profile?"),
                Tr("$$$/RenderDialog/OutputPreset/ErrorDialog/Text/SameProfile=A profile with the same name already "
                   "exists, overwrite?"),
                EDialogButton::Yes | EDialogButton::No, 300);
        return;
    }
    SavePreset();
}

void CKvOutputPresetDialog::SavePreset() {
    CKvEncoderPage* page = GetCurrentPage();
    if (page == nullptr) return;
    CKvString text = page->GetProfileText();
    {
        // A copy in the preset's units, without the keys whose value is empty.
        CKvSettings copy(&text, CKvString("EncodingProfile"), false);
        (void)copy.Load();
        page->ToProfile(copy);
        (void)copy.Save(false);
    }
    const CKvString path = GetPresetPath();
    if (!SaveToFile(text, path, false)) {
        Report("$$$/RenderDialog/OutputPreset/ErrorDialog/Label/SavingError=Error Saving Profile",
               "$$$/RenderDialog/OutputPreset/ErrorDialog/Text/WritingError=The profile could not be saved; error "
               "writing file.");
        return;
    }
    const CKvString name(std::filesystem::path(path.Str()).stem().string().c_str());
    if (m_owner && GetQueue())
        GetQueue()->PostEvent(std::make_unique<CKvDialogResultEvent>(m_owner, EDialogResult::Save, name, CKvString()));
    SetVisible(false);
}

bool CKvOutputPresetDialog::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::ValueChanged:
            ValidateName();
            return true;
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.kind != EButtonEventKind::Click) return true;
            if (button.source == m_save.get()) PressSave();
            if (button.source == m_cancel.get()) SetVisible(false);
            return true;
        }
        case EEventType::Key: {
            // Escape leaves as Cancel does.
            const auto& key = static_cast<const CKvKeyEvent&>(event);
            if (!key.pressed || key.keyCode != EKeyCode::Escape || m_asking) return CKvWindow::OnEvent(event);
            SetVisible(false);
            return true;
        }
        case EEventType::DialogResult: {
            const auto& result = static_cast<const CKvDialogResultEvent&>(event);
            if (m_asking) {
                m_asking = false;
                if (result.code == EDialogResult::Yes) SavePreset();
            }
            return true;
        }
        default:
            return CKvWindow::OnEvent(event);
    }
}

void CKvOutputPresetDialog::OnSizeChanged(std::int32_t newHeight) {
    if (!m_cancel) return;
    // The tabs take the height, less the edge's column at each side; the name and the buttons keep their row at the
    // bottom.
    const std::int32_t row = newHeight - (kHeight - 563);
    m_tabs->SetGeometry({1, 24, Width() - 1, row - 8}, true);
    m_name->SetGeometry({16, row, 400, row + 21}, true);
    m_save->SetGeometry({400, row, 492, row + 21}, true);
    m_cancel->SetGeometry({492, row, 584, row + 21}, true);
}

void CKvOutputPresetDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    DialogBox::PaintPanel(scope, *this);
}

void CKvOutputPresetDialog::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible) {
        ValidateName();
        return;
    }
    EndModal();
    if (m_owner && GetQueue())
        GetQueue()->PostEvent(
            std::make_unique<CKvDialogResultEvent>(m_owner, EDialogResult::Cancel, CKvString(), CKvString()));
}
