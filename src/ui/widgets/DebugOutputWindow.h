#pragma once

#include "core/String.h"
#include "ui/core/Window.h"

class CKvLabel;
class CKvListBox;

/// A movable, resizable tool window that lists the last 15 texts that scripts sent, the newest selected. Made
/// hidden; its label and list are its own children. Main thread only.
class CKvDebugOutputWindow final : public CKvWindow {
public:
    static constexpr std::uint32_t kMaxLines = 15;

    CKvDebugOutputWindow(CKvWindowContainer* parent, const CKvRect& rect);

    /// Drops the oldest line once 15 are listed, appends the text and selects it.
    void AddLine(const CKvString& text);
    void Clear();

    [[nodiscard]] const CKvListBox& GetList() const { return *m_list; }

protected:
    void OnSizeChanged(std::int32_t newHeight) override;

private:
    CKvLabel* m_title;   // a child
    CKvListBox* m_list;  // a child
};
