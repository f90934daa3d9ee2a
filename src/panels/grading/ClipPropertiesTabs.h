#pragma once

#include <array>
#include <cstdint>

#include "panels/editors/ClipEditor.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvClipPropertiesEditor;
class CKvColourSpaceDialog;
class CKvInputFormatPanel;
class CKvLookPanel;
class CKvShotClip;

/// The Clip tab of the grading panel: three toggle buttons at the top choose its page, the clip's properties, its
/// input format options or its colour space; exactly one is checked. Usable for shot clips. Main thread only.
class CKvClipPropertiesTabs final : public CKvWindow, public IKvClipEditor {
public:
    enum class EPage : std::int32_t { Properties = 0, Format = 1, ColourSpace = 2 };

    /// `look` is the grading panel's look panel, which the colour space page refreshes after its edits.
    /// `templateFolder` holds the input formats' option templates.
    CKvClipPropertiesTabs(CKvWindowContainer* parent, IKvClipEditorHost& host, CKvLookPanel& look,
                          const CKvString& templateFolder);
    ~CKvClipPropertiesTabs() override;

    // The clip editor.
    CKvWindow& GetEditorWindow() override { return *this; }
    void SetClip(CKvClip* clip) override;
    [[nodiscard]] bool IsAvailableFor(const CKvClip& clip) const override;
    [[nodiscard]] bool IsEdited() const override;

    /// Shows the page, as a click on its button does.
    void ShowPage(EPage page);
    [[nodiscard]] EPage GetPage() const { return m_page; }
    [[nodiscard]] CKvButton& GetPageButton(EPage page) const { return *m_buttons[static_cast<std::size_t>(page)]; }
    [[nodiscard]] CKvClipPropertiesEditor& GetPropertiesEditor() const { return *m_properties; }
    [[nodiscard]] CKvColourSpaceDialog& GetColourSpaceDialog() const { return *m_colourSpace; }
    [[nodiscard]] CKvInputFormatPanel& GetFormatPanel() const { return *m_format; }

    bool OnEvent(CKvEvent& event) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    void UpdatePages();

    IKvClipEditorHost& m_host;
    std::array<CKvButton*, 3> m_buttons{};  // child windows, in page order
    CKvClipPropertiesEditor* m_properties = nullptr;
    CKvInputFormatPanel* m_format = nullptr;
    CKvColourSpaceDialog* m_colourSpace = nullptr;
    CKvShotClip* m_clip = nullptr;  // borrowed; replaced on every selection
    EPage m_page = EPage::Properties;
};
