#pragma once

#include <array>

#include "ui/widgets/Button.h"

/// The four icon buttons of the media desktop: open and save the project, undo and redo. A click posts the
/// command. Main thread only.
class CKvOpenSaveToolbar final : public CKvWindow {
public:
    explicit CKvOpenSaveToolbar(CKvWindowContainer* parent);

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;

    [[nodiscard]] CKvButton* GetButton(std::size_t index) const { return m_buttons[index]; }

private:
    // In the toolbar's own child container, which deletes them with it.
    std::array<CKvButton*, 4> m_buttons{};
};
