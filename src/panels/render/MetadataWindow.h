#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "playback/display/DisplayBlitter.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvEditBox;
class CKvFileFilterControl;
class CKvLabel;
class CKvMetadataTokenSelector;
class CKvMetadataWindow;
class CKvPlaybackEngine;
class CKvSettingsSection;
class IKvSettings;

/// One row of the frame metadata window: a metadata key chosen from the token table, and the key's value for the
/// frame on screen. While the pointer is over it, + adds a row after it and - removes it. Main thread only.
class CKvMetadataRow final : public CKvWindow {
public:
    static constexpr std::int32_t kHeight = 21;

    /// `recents` (may be null) keeps the picker's recently used keys; borrowed.
    CKvMetadataRow(CKvWindowContainer* parent, CKvMetadataWindow& owner, IKvSettings* recents);
    ~CKvMetadataRow() override;
    CKvMetadataRow(const CKvMetadataRow&) = delete;
    CKvMetadataRow& operator=(const CKvMetadataRow&) = delete;

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;

    /// The key this row shows the value of ("Src.FileName"); empty for none.
    [[nodiscard]] const CKvString& GetKey() const { return m_key; }
    /// Any text is taken as the key; the picker shows it when the token table holds it.
    void SetKey(const CKvString& key);
    /// Shows a value without telling anybody.
    void ShowValue(const CKvString& value);
    [[nodiscard]] std::int32_t GetKeyWidth() const { return m_keyWidth; }
    [[nodiscard]] CKvButton& GetKeyButton() const { return *m_keyButton; }
    [[nodiscard]] CKvMetadataTokenSelector& GetPicker() const { return *m_picker; }
    [[nodiscard]] CKvEditBox& GetValueBox() const { return *m_value; }
    [[nodiscard]] CKvButton& GetPlusButton() const { return *m_plus; }
    [[nodiscard]] CKvButton& GetMinusButton() const { return *m_minus; }
    [[nodiscard]] bool IsRowHovered() const { return m_hovered; }
    void SetRowHovered(bool hovered);

private:
    CKvMetadataWindow& m_owner;
    CKvString m_key;
    // In the row's child container, which deletes them with it.
    CKvButton* m_keyButton = nullptr;
    CKvMetadataTokenSelector* m_picker = nullptr;  // hidden but while its list is open
    CKvEditBox* m_value = nullptr;
    CKvButton* m_plus = nullptr;
    CKvButton* m_minus = nullptr;
    std::int32_t m_keyWidth = 150;
    bool m_hovered = false;
};

/// The chosen metadata values of the frame in the viewer of the current playhead, refreshed with every frame the
/// display presents: a grid of rows of a key and its value. Arrangements of keys are kept as named layouts; the
/// window floats or docks along the bottom of the main window. Its settings ("Docked", "DockedHeight",
/// "UndockedSize" and the layouts) live in the "MetaDataDisplay" section of the store given. While hidden it does
/// no work. Main thread only.
class CKvMetadataWindow final : public CKvWindow, private CKvDisplayListener {
public:
    /// Hidden. `engine` (may be null) gives the current playhead and the frame rate of time codes; the display and
    /// the store are borrowed and must outlive the window.
    CKvMetadataWindow(CKvWindowContainer* parent, const CKvRect& rect, CKvPlaybackEngine* engine,
                      CKvDisplayBlitter& display, IKvSettings& settings);
    ~CKvMetadataWindow() override;
    CKvMetadataWindow(const CKvMetadataWindow&) = delete;
    CKvMetadataWindow& operator=(const CKvMetadataWindow&) = delete;

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    /// Showing puts the values of the frame on screen at once.
    void SetVisible(bool visible) override;

    /// Puts every row's value for the frame of the current playhead's viewer; nothing while hidden or when that
    /// viewer shows no frame.
    void OnFrameShown();
    /// Docks along the bottom, or floats, as the flag says; keeps the other state's geometry.
    void ApplyDockState();
    void SetDocked(bool docked);
    [[nodiscard]] bool IsDocked() const { return m_docked; }

    /// A new empty row right after `row`; nothing for a row of another window.
    void InsertRowAfter(const CKvMetadataRow* row);
    /// Removes the row, unless it is the last one.
    void RemoveRow(const CKvMetadataRow* row);
    /// The layout of the rows' keys ("{Src.FileName}{Src.TimeCode}") offered to the saved layouts.
    void UpdateCurrentLayout();
    /// Rows from a layout string, one per piece ending in "}"; false for an empty string.
    bool LoadLayout(const CKvString& layout);
    [[nodiscard]] CKvString BuildLayout() const;

    [[nodiscard]] const std::vector<std::unique_ptr<CKvMetadataRow>>& GetRows() const { return m_rows; }
    [[nodiscard]] CKvButton& GetDockButton() const { return *m_dockButton; }
    [[nodiscard]] CKvFileFilterControl& GetLayoutsControl() const { return *m_layouts; }
    [[nodiscard]] const CKvString& GetLayoutString() const { return m_layout; }

private:
    // CKvDisplayListener
    void OnViewsDrawn() override { OnFrameShown(); }

    void ShowHoverControls(bool shown);
    void OnLayoutChosen();
    void AppendRow(const CKvString& key);

    CKvPlaybackEngine* m_engine;  // borrowed, may be null
    std::unique_ptr<CKvSettingsSection> m_settings;
    std::unique_ptr<CKvSettingsSection> m_recents;
    bool m_docked = false;
    CKvString m_layout;
    // In the window's child container, which deletes them with it; the rows are the window's own.
    CKvButton* m_dockButton = nullptr;
    CKvLabel* m_title = nullptr;
    CKvLabel* m_layoutsLabel = nullptr;
    std::unique_ptr<CKvFileFilterControl> m_layouts;
    std::vector<std::unique_ptr<CKvMetadataRow>> m_rows;
};
