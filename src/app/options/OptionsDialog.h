#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/String.h"
#include "core/settings/SettingsListener.h"
#include "ui/core/Window.h"
#include "ui/markup/MarkupView.h"

class CKvLabel;
class CKvListBox;
class CKvOptionsDialog;
class IKvPlaceholderExpander;
class IKvSettings;

/// One page of the options dialog: a markup page whose control elements (CHECKBOX, DROPDOWN, EDITBOX, SLIDER,
/// COLORSELECTOR, LUTSELECTOR, TIMECODE, BUTTON, RESOLUTIONCONTROL; ENABLE and DISABLE) are each bound by name to
/// one setting of its store. A control shows the stored value when the page is built, writes every change back,
/// and follows later changes of its setting; a setting named with ",reload" rebuilds the whole page when it
/// changes. Main thread only.
class CKvOptionsPage final : public CKvMarkupView, private IKvSettingsListener {
public:
    /// Builds the page at once from `templateText` (expanded by `expander` when there is one).
    CKvOptionsPage(CKvOptionsDialog& dialog, IKvSettings& store, const CKvRect& rect, const CKvString& templateText,
                   IKvPlaceholderExpander* expander);
    ~CKvOptionsPage() override;
    CKvOptionsPage(const CKvOptionsPage&) = delete;
    CKvOptionsPage& operator=(const CKvOptionsPage&) = delete;

    /// Makes every control anew from the template, with fresh placeholder values.
    void Rebuild();
    /// The first control bound to `key` (the name without regard to case); null when the page has none.
    [[nodiscard]] CKvWindow* FindControl(const CKvString& key) const;

    bool CreateControl(const CKvMarkupElement& element, CKvWindow*& window, bool& owns, bool& stretches) override;
    bool EvaluateCondition(const CKvMarkupElement& element) override;
    void PaintBackground(CKvPaintScope& scope, const CKvRect& rect) override;
    bool OnEvent(CKvEvent& event) override;

private:
    void OnSettingChanged(const CKvString& key, IKvSettings* settings, CKvProperty* property, bool accepted,
                          const CKvString& message) override;
    /// The control follows the stored property.
    void Follow(CKvWindow& control, const CKvProperty& property);
    CKvWindow* MakeDropDown(const CKvMarkupElement& element, const CKvString& key);
    CKvWindow* MakeSlider(const CKvMarkupElement& element, const CKvString& key, std::int32_t size);
    CKvWindow* MakeColourSelector(const CKvMarkupElement& element, const CKvString& key, std::int32_t size);
    /// Stores `value` under the name of `control`; with `changing` the control keeps what it shows.
    void Store(CKvWindow& control, const CKvString& value, bool changing);

    CKvOptionsDialog& m_dialog;
    IKvSettings& m_store;
    bool m_listening = false;
    bool m_enabled = true;
    std::vector<std::unique_ptr<CKvString>> m_values;  // each drop-down item's value; the item's data points here
    std::vector<CKvString> m_reloadKeys;               // compared without regard to case
    std::vector<CKvWindow*> m_controls;                // the page's, in document order
    CKvString m_template;
    IKvPlaceholderExpander* m_expander;
    CKvWindow* m_changing = nullptr;
    std::thread::id m_thread = std::this_thread::get_id();  // the main thread, which made the page
    std::atomic<bool> m_reloadPosted = false;               // a rebuild asked from another thread is on its way
};

/// The options dialog: the page titles on the left and the selected page on the right, with the settings
/// controller's last message at the top. Every page edits the user settings unless it was given a store of its
/// own. The selected page survives program runs through "Application.SelectedOptionsPage". Main thread only.
class CKvOptionsDialog final : public CKvWindow {
public:
    CKvOptionsDialog(CKvWindowContainer* parent, const CKvRect& rect, IKvSettings& store,
                     IKvPlaceholderExpander* expander);
    ~CKvOptionsDialog() override;
    CKvOptionsDialog(const CKvOptionsDialog&) = delete;
    CKvOptionsDialog& operator=(const CKvOptionsDialog&) = delete;

    /// A template ending in ".kvtp" is a file to read (false when it cannot be read, and nothing is added); any
    /// other text is the page itself. The first page added shows at once.
    bool AddPage(const CKvString& pageTemplate, const CKvString& title, IKvSettings* ownStore = nullptr);
    void SelectPage(std::uint32_t row);
    void SetMessage(const CKvString& text);
    [[nodiscard]] const CKvString& GetMessage() const { return m_message; }
    [[nodiscard]] CKvOptionsPage* GetCurrentPage() const { return m_page; }
    [[nodiscard]] CKvListBox& GetPageList() const { return *m_list; }

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    void ShowPage(std::uint32_t row);
    [[nodiscard]] CKvRect PageRect() const;

    IKvSettings& m_store;
    IKvPlaceholderExpander* m_expander;
    std::vector<std::unique_ptr<CKvString>> m_texts;  // every page's text, in row order
    std::map<std::uint32_t, IKvSettings*> m_ownStores;
    CKvListBox* m_list = nullptr;
    CKvLabel* m_title = nullptr;
    CKvLabel* m_messageLabel = nullptr;
    CKvString m_message;
    CKvOptionsPage* m_page = nullptr;
};
