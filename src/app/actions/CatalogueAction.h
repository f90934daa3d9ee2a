#pragma once

#include <functional>

#include "app/actions/ActionTable.h"
#include "ui/menus/Action.h"

/// One action of the catalogue: its descriptors come from its table entry, its body is the handler that the
/// action set gave it. Without a body (its component is not in the program) it does nothing.
class CKvCatalogueAction final : public CKvAction {
public:
    using Body = std::function<void(const CKvCommandMessage&)>;

    explicit CKvCatalogueAction(const SKvActionEntry& entry) : m_entry(entry) {}

    [[nodiscard]] CKvString GetCategory() const override { return CKvString(m_entry.category); }
    [[nodiscard]] CKvString GetName() const override { return CKvString(m_entry.name); }
    /// The title literal translated by the process-wide dictionary; empty when the action has none.
    [[nodiscard]] CKvString GetTitle() const override;
    [[nodiscard]] CKvString GetHelpText() const override;
    void Execute(const CKvCommandMessage& message) override;
    using CKvAction::Execute;

    [[nodiscard]] const SKvActionEntry& GetEntry() const { return m_entry; }
    [[nodiscard]] bool HasBody() const { return static_cast<bool>(m_body); }
    void SetBody(Body body) { m_body = std::move(body); }

private:
    const SKvActionEntry& m_entry;
    Body m_body;
};
