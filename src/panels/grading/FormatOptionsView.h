#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/Metadata.h"
#include "core/String.h"
#include "core/undo/GestureStep.h"
#include "ui/markup/MarkupView.h"

class CKvProperty;

/// Where the option view keeps the options it edits: the timeline's defaults or one shot's own, as text
/// properties named after the options. Main thread only.
class IKvFormatOptionStore {
public:
    virtual ~IKvFormatOptionStore() = default;
    /// A copy of the stored option; null when it is not stored.
    [[nodiscard]] virtual std::unique_ptr<CKvProperty> FindOption(const CKvString& name) const = 0;
    /// `joinsLastStep`: the change continues the gesture whose first change made the last undo step (a slider's
    /// drag), and makes none of its own.
    virtual void StoreOption(const CKvString& name, const CKvString& value, bool joinsLastStep) = 0;
    virtual void RemoveOption(const CKvString& name) = 0;
    /// An option changed: `unload` asks for the frames that were loaded with the old options to go.
    virtual void OnOptionChanged(bool unload) = 0;
};

/// The typed reads of a stored option, each the fallback when the option is absent or does not parse.
namespace FormatOptions {
[[nodiscard]] bool GetBool(const IKvFormatOptionStore& store, const CKvString& name, bool fallback);
[[nodiscard]] std::uint32_t GetUInt(const IKvFormatOptionStore& store, const CKvString& name, std::uint32_t fallback);
[[nodiscard]] double GetDouble(const IKvFormatOptionStore& store, const CKvString& name, double fallback);
[[nodiscard]] CKvString GetString(const IKvFormatOptionStore& store, const CKvString& name, const CKvString& fallback);
/// Three comma-separated numbers.
[[nodiscard]] std::array<double, 3> GetDouble3(const IKvFormatOptionStore& store, const CKvString& name,
                                               const std::array<double, 3>& fallback);
/// A bool attribute: "1", "true", "on", "yes" and "0", "false", "off", "no" in any case; none for anything else.
[[nodiscard]] std::optional<bool> ParseBool(const CKvString& text);
/// The tokens of a list at `separator`, not split inside double quotes, empty ones skipped.
[[nodiscard]] std::vector<CKvString> SplitList(const CKvString& text, char separator);
}  // namespace FormatOptions

/// The option template of one input format, shown as a markup page whose option elements (CHECKBOX, DROPDOWN,
/// EDITBOX, SLIDER, COLORWHEEL or COLORSELECTOR, LUTSELECTOR) become live controls in the text, each bound by its
/// name to one stored option. ENABLE and DISABLE switch the controls that follow on and off, UNLOAD makes every
/// change unload the frames read with the old options, and IF tests a stored option. A change of a control stores
/// its value as text; showing the view again brings every control back to the stored value. Main thread only.
class CKvFormatOptionsView final : public CKvMarkupView {
public:
    /// `templateFolder` holds one "<format name>.kvtp" file of option markup per format.
    CKvFormatOptionsView(CKvWindowContainer* parent, const CKvRect& rect, IKvFormatOptionStore& store,
                         const CKvString& templateFolder);
    ~CKvFormatOptionsView() override;

    /// Shows a format's template ("NotLoaded" for the waiting message), editable or greyed out; the file is read
    /// again only when the name or the editable flag changed.
    void ShowTemplate(const CKvString& formatName, bool editable);
    /// Forgets the template, so that the next `ShowTemplate` reads it again.
    void Reset();
    /// Lays the held markup out again with fresh controls.
    void Rebuild();
    /// Stores one option's new value and follows it: a reload option lays the page out again. `joinsLastStep` as
    /// for the store.
    void ApplyOption(const CKvString& name, const CKvString& value, bool joinsLastStep = false);
    /// The same, removing the option from the store.
    void ClearOption(const CKvString& name);

    [[nodiscard]] const CKvString& GetTemplateName() const { return m_templateName; }
    [[nodiscard]] bool IsEditable() const { return m_editable; }
    /// The option control of that name; null when the page has none.
    [[nodiscard]] CKvWindow* FindControl(const CKvString& name) const;

    bool OnEvent(CKvEvent& event) override;
    bool CreateControl(const CKvMarkupElement& element, CKvWindow*& window, bool& owns, bool& stretches) override;
    bool EvaluateCondition(const CKvMarkupElement& element) override;

private:
    /// The stored value of a control's option, else its template default; none without either.
    [[nodiscard]] std::optional<CKvString> ValueFor(const CKvString& name) const;
    /// Brings one control to its value; true when it changed.
    bool RefreshControl(CKvWindow& control, const CKvString& value);
    void ReadTemplate();
    [[nodiscard]] bool IsReloadName(const CKvString& name) const;
    /// The phases of a slider's or a colour selector's drag, numbered as their events number them.
    enum class EGesturePhase : std::int32_t { Begin = 0, Change = 1, End = 2 };
    /// One event of a drag of `source`'s option: the drag's changes are one undo step.
    void ApplyGestureOption(const CKvWindow& source, EGesturePhase phase, const CKvString& name,
                            const CKvString& value);

    IKvFormatOptionStore& m_store;
    CKvString m_templateFolder;
    CKvString m_templateName;  // empty after a reset
    CKvString m_markup;
    std::vector<std::unique_ptr<CKvString>> m_values;  // the drop-down items' values, addressed by their data
    std::vector<CKvString> m_reloadNames;
    std::vector<CKvString> m_integerSliders;
    std::optional<CKvGestureStep> m_gestureStep;  // the step of the drag that is going on, once it has one
    CKvMetadata m_defaults;                       // one property per option element
    bool m_editable = true;
    bool m_enabled = true;  // while the page is built: after ENABLE (true) or DISABLE (false)
    bool m_unload = false;
};
