#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/CommandMessage.h"
#include "core/String.h"

class CKvHotkeyMap;

/// One named user command ("Playback.Forward"). The category and the name make the qualified name by which
/// command messages reach it; the title and the help text are localised-text literals.
class CKvAction {
public:
    virtual ~CKvAction() = default;

    [[nodiscard]] virtual CKvString GetCategory() const = 0;
    [[nodiscard]] virtual CKvString GetName() const = 0;
    [[nodiscard]] virtual CKvString GetTitle() const = 0;
    [[nodiscard]] virtual CKvString GetHelpText() const = 0;
    virtual void Execute(const CKvCommandMessage& message) = 0;
    /// Runs the action at once (not through the queue) with a message of its own name and no parameter.
    virtual void Execute();
    [[nodiscard]] virtual bool IsEnabled() const { return true; }
    [[nodiscard]] virtual bool IsChecked() const { return false; }

    /// The category, "." and the name.
    [[nodiscard]] CKvString GetQualifiedName() const;
};

/// An action whose descriptors are fixed texts and whose body is a callable: most actions are one line.
template <typename Body>
class CKvSimpleAction : public CKvAction {
public:
    CKvSimpleAction(const char* category, const char* name, const char* title, const char* helpText, Body body)
        : m_category(category), m_name(name), m_title(title), m_helpText(helpText), m_body(std::move(body)) {}

    [[nodiscard]] CKvString GetCategory() const override { return CKvString(m_category); }
    [[nodiscard]] CKvString GetName() const override { return CKvString(m_name); }
    [[nodiscard]] CKvString GetTitle() const override { return CKvString(m_title); }
    [[nodiscard]] CKvString GetHelpText() const override { return CKvString(m_helpText); }
    void Execute(const CKvCommandMessage& message) override { m_body(message); }
    using CKvAction::Execute;

private:
    const char* m_category;
    const char* m_name;
    const char* m_title;
    const char* m_helpText;
    Body m_body;
};

/// The fallback of `CKvActionRegistry::FindOrDefault`: does nothing.
class CKvDefaultAction final : public CKvAction {
public:
    [[nodiscard]] CKvString GetCategory() const override { return CKvString("___Default"); }
    [[nodiscard]] CKvString GetName() const override { return CKvString("___DoNothing"); }
    [[nodiscard]] CKvString GetTitle() const override { return CKvString("Do nothing"); }
    [[nodiscard]] CKvString GetHelpText() const override {
        return CKvString("Does nothing, but asserts in debug builds.");
    }
    void Execute(const CKvCommandMessage&) override {}
    using CKvAction::Execute;
};

/// Maps qualified names (without regard to case) to actions. The actions are borrowed: their owner keeps them
/// alive as long as the registry is used. A registry may lead on to another one, searched after it.
class CKvActionRegistry {
public:
    explicit CKvActionRegistry(const CKvString& name, CKvActionRegistry* next = nullptr) : m_name(name), m_next(next) {}
    virtual ~CKvActionRegistry() = default;
    CKvActionRegistry(const CKvActionRegistry&) = delete;
    CKvActionRegistry& operator=(const CKvActionRegistry&) = delete;

    /// Stores the action under its qualified name, replacing one registered under that name in any case. The
    /// first spelling of a category is kept.
    void Register(CKvAction& action);
    /// This registry's action of that name, else the next registry's, and so on; null when none has it.
    [[nodiscard]] CKvAction* Find(const CKvString& qualifiedName) const;
    /// `Find`'s action, or the embedded action that does nothing.
    [[nodiscard]] CKvAction& FindOrDefault(const CKvString& qualifiedName);
    /// Runs the action that the message names; false when there is none.
    bool Execute(const CKvCommandMessage& message);
    /// Reads a command message from its text form and runs it as `Execute` does.
    bool ExecuteText(const CKvString& text);

    [[nodiscard]] const CKvString& GetName() const { return m_name; }
    [[nodiscard]] std::size_t GetCount() const { return m_actions.size(); }

    /// One category with its actions, in order.
    struct SGroup {
        CKvString category;
        std::vector<CKvAction*> actions;
    };
    /// The categories sorted by name without regard to case, each with its actions sorted by qualified name.
    [[nodiscard]] std::vector<SGroup> SortedActionList() const;
    /// The help page's HTML: every action's title, hotkey (or "(unassigned)"), help text and an "exec:" link
    /// that runs it; then the next registry's page.
    [[nodiscard]] CKvString HelpPageBody(const CKvHotkeyMap& hotkeys) const;
    /// The same page as plain text.
    [[nodiscard]] CKvString HelpPageText(const CKvHotkeyMap& hotkeys) const;
    /// Writes the page as an HTML file with CR LF line ends; false when not every byte was written.
    [[nodiscard]] bool HelpPageHtml(const CKvHotkeyMap& hotkeys, const CKvString& path) const;

private:
    [[nodiscard]] static std::string Key(const CKvString& text);

    const CKvString m_name;
    CKvActionRegistry* const m_next;                // borrowed; may be null
    std::map<std::string, CKvAction*> m_actions;    // by lower-cased qualified name
    std::map<std::string, CKvString> m_categories;  // by lower-cased category: its first spelling
    CKvDefaultAction m_defaultAction;
};
