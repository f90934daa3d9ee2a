#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "core/settings/SettingsListener.h"
#include "ui/markup/MarkupView.h"

class CKvObservableSettings;
class IKvSettings;

/// One tab of the output preset dialog: a markup page laid out from a template in options markup, whose five
/// control tags (CHECKBOX, BUTTON, DROPDOWN, EDITBOX, SLIDER) become widgets bound to the profile key they are
/// named after, in the page's own encoding profile. A control named "Key,reload" or "Key,refresh" rebuilds the
/// page when the key changes (a reload first drops the keys the encoder does not keep), so that a template can
/// offer other controls for another codec. A `condition` attribute names a key that must be true for its element
/// to show ("Linux" shows it, "Win32" and "MacOSX" hide it). The page builds itself on its first showing. Main
/// thread only.
class CKvEncoderPage : public CKvMarkupView, private IKvSettingsListener, private IKvSettingsValidator {
public:
    CKvEncoderPage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText);
    ~CKvEncoderPage() override;

    [[nodiscard]] CKvString GetEncoderID() const;
    /// The profile as a settings document, keys in the store's order.
    [[nodiscard]] CKvString GetProfileText();
    /// Replaces the profile by the text's keys and rebuilds the page, keeping them all.
    void SetProfileText(const CKvString& text);
    void Rebuild(bool prune);
    [[nodiscard]] IKvSettings& GetProfile();
    /// The controls of the current build, by the key they edit.
    [[nodiscard]] std::vector<CKvWindow*> FindControls(const CKvString& key) const;

    /// Fills the page's placeholders in a copy of the template.
    virtual void ExpandTemplate(CKvString& text) { (void)text; }
    [[nodiscard]] virtual CKvString DefaultExtension() = 0;
    /// From a stored preset to the page's units, on a store that is not the page's.
    virtual void FromProfile(IKvSettings& profile) { (void)profile; }
    /// From the page's units to a preset's, on a copy about to be stored.
    virtual void ToProfile(IKvSettings& profile) { (void)profile; }
    /// Drops the keys the encoder does not keep, before a reload.
    virtual void PruneProfile() {}

    bool EvaluateCondition(const CKvMarkupElement& element) override;
    bool CreateControl(const CKvMarkupElement& element, CKvWindow*& window, bool& owns, bool& stretches) override;
    bool OnEvent(CKvEvent& event) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;

protected:
    /// Deletes every key not named in `kept` (letter case ignored).
    void KeepOnly(std::initializer_list<const char*> kept);
    /// Whether a change of the profile is accepted; every change is, unless a page says otherwise.
    [[nodiscard]] bool Validate(const CKvString& key, IKvSettings* settings, CKvProperty* property,
                                CKvString& message) override;

private:
    struct Binding {
        CKvString key;
        CKvWindow* control = nullptr;  // owned by the page's objects
        enum class EKind { Check, Button, DropDown, Edit, Slider } kind = EKind::Edit;
        std::vector<CKvString> values;  // a drop-down's value tokens, by item
    };

    void OnSettingChanged(const CKvString& key, IKvSettings* settings, CKvProperty* property, bool accepted,
                          const CKvString& message) override;
    void Attach(bool attach);
    void ShowValue(Binding& binding, const CKvProperty* property);
    [[nodiscard]] Binding* FindBinding(const CKvWindow* control);

    CKvString m_profileText;
    std::unique_ptr<CKvObservableSettings> m_profile;
    CKvString m_template;
    std::vector<Binding> m_bindings;
    std::vector<CKvString> m_reloadKeys;
    std::vector<CKvString> m_refreshKeys;
    const CKvWindow* m_sender = nullptr;  // whose own change is being written
    bool m_built = false;
    bool m_pendingRebuild = false;
    bool m_pendingPrune = false;
};
