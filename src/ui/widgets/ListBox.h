#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ui/core/Event.h"
#include "ui/core/Window.h"

class CKvListBox;
class CKvRasterImage;

/// A list box's current row changed (or, in a check list, a check changed).
class CKvListBoxEvent : public CKvEvent {
public:
    CKvListBoxEvent(CKvEventTarget* target, CKvListBox* source, std::int32_t row, void* data)
        : CKvEvent(target), source(source), row(row), data(data) {
        AddTypeId<CKvListBoxEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::ListBox; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvListBox* source;  // not owned
    std::int32_t row;
    void* data;  // the caller's, not owned
};

/// A vertical list of text rows 17 pixels high, one caller pointer per row and a current row; it scrolls through
/// the window's own vertical scroll bar and tells its target when the current row changes. Its surface covers
/// the view, and painting draws only the rows in it, so that a list of many rows costs what shows. Main thread
/// only.
class CKvListBox : public CKvWindow {
public:
    static constexpr std::int32_t kRowHeight = 17;
    static constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;

    /// `target` null: the window that owns the parent container.
    CKvListBox(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& name,
               CKvEventTarget* target = nullptr);

    [[nodiscard]] bool AcceptsFocus() override { return true; }
    void OnFocusIn() override { Invalidate(); }
    void OnFocusOut() override { Invalidate(); }
    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// One pixel wide, so that only a vertical scroll bar ever appears.
    [[nodiscard]] CKvSize GetContentSize(const CKvRect& rect) override;
    /// Posts the current row and its data.
    virtual void OnCurrentRowChanged();

    std::uint32_t AddRow(const CKvString& text, void* data);
    /// Keeps the current row and the geometry as they are.
    void RemoveRow(std::uint32_t index);
    /// Keeps the current row.
    void RemoveAll();
    void SetRowText(std::uint32_t index, const CKvString& text);
    /// Null when out of range.
    [[nodiscard]] const CKvString* GetRowText(std::uint32_t index) const;
    [[nodiscard]] void* GetRowData(std::uint32_t index) const;
    /// Scrolls the row into view; nothing for a row past the end.
    void SetCurrentRow(std::uint32_t index, bool notify);
    bool SelectRowByData(const void* data, bool notify);
    [[nodiscard]] std::uint32_t GetCurrentRow() const { return m_currentRow; }
    [[nodiscard]] std::uint32_t GetRowCount() const { return static_cast<std::uint32_t>(m_rows.size()); }

protected:
    /// The row under a local y: row 0 above the first, the last below the end.
    [[nodiscard]] std::uint32_t RowAt(std::int32_t y) const;
    /// In content coordinates.
    [[nodiscard]] CKvRect RowRect(const CKvRect& paintRect, std::uint32_t index) const;
    /// The rows that show in the view, first and one past the last, and a row's rect on the surface.
    [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> RowsInView(const CKvRect& paintRect) const;
    [[nodiscard]] CKvRect DrawnRowRect(const CKvRect& paintRect, std::uint32_t index) const;
    bool HandleListEvent(CKvEvent& event);

private:
    CKvEventTarget* m_target;  // not owned
    std::vector<CKvString> m_rows;
    std::vector<void*> m_data;  // the caller's, never deleted
    std::uint32_t m_currentRow = 0;
};

/// A list box whose rows carry a check box; Space, Return or a click on the box toggles it.
class CKvCheckListBox final : public CKvListBox {
public:
    CKvCheckListBox(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& name,
                    CKvEventTarget* target = nullptr);

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    void SetRowChecked(std::uint32_t index, bool checked);
    [[nodiscard]] bool IsRowChecked(std::uint32_t index);

private:
    /// The states follow the rows: cut or padded with unchecked ones.
    void FitStates();

    std::vector<std::uint64_t> m_checks;    // 0 unchecked
    const CKvRasterImage* m_box = nullptr;  // the UI resources'
    const CKvRasterImage* m_tick = nullptr;
};
