#pragma once

#include <memory>

#include "core/String.h"
#include "panels/render/EncoderPages.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvEditBox;
class CKvEncoderPage;
class CKvLabel;
class CKvTabbedDialog;

/// "Create Output Preset": one tab per encoder (image sequences, AVI, QuickTime, uncompressed QuickTime, KHSS),
/// each laid out from its template in the installation's "resources/output/", and a name under which Save stores
/// the shown tab's profile as "<name>.kepf" in the user's preset folder (asking before it replaces one). A preset
/// can be opened for editing on the tab of its encoder. The owner hears `CKvDialogResultEvent`s: Save with the
/// preset's name once one is stored, Cancel whenever the dialog is hidden. Hidden until `LoadPreset`; modal while
/// shown. Main thread only.
class CKvOutputPresetDialog final : public CKvWindow {
public:
    static constexpr std::int32_t kWidth = 600;
    static constexpr std::int32_t kHeight = 600;

    /// `templateFolder` holds the five templates (a missing one removes its tab); presets go to `presetFolder`,
    /// which is made when needed. `owner` is not owned.
    CKvOutputPresetDialog(CKvWindowContainer* parent, CKvEventTarget* owner, const CKvString& templateFolder,
                          const CKvString& presetFolder, KvCodecSource codecs);
    ~CKvOutputPresetDialog() override;

    /// Shows the dialog; with a path, first on the tab of that preset's encoder, holding its keys. False, with a
    /// message box and the dialog hidden, when the file cannot be read, is not a profile or has no tab.
    bool LoadPreset(const CKvString& path);
    /// The path Save writes: the name in the preset folder, ".kepf" added unless it ends so.
    [[nodiscard]] CKvString GetPresetPath() const;
    /// Stores the shown tab's profile (asking first when the preset exists).
    void PressSave();

    [[nodiscard]] CKvTabbedDialog& GetTabs() const { return *m_tabs; }
    [[nodiscard]] CKvEncoderPage* GetCurrentPage() const;
    [[nodiscard]] CKvEditBox& GetName() const { return *m_name; }
    [[nodiscard]] CKvButton& GetSaveButton() const { return *m_save; }

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    void ValidateName();
    void SavePreset();
    void Report(const char* title, const char* text);

    CKvEventTarget* m_owner;
    CKvString m_presetFolder;
    std::unique_ptr<CKvLabel> m_title;
    std::unique_ptr<CKvTabbedDialog> m_tabs;
    std::unique_ptr<CKvEditBox> m_name;
    std::unique_ptr<CKvButton> m_save;
    std::unique_ptr<CKvButton> m_cancel;
    bool m_asking = false;  // the overwrite question is open
};
