#pragma once

#include "core/settings/Settings.h"
#include "core/settings/SettingsListener.h"

#include <cstdint>
#include <vector>

/// A settings store that reports every change: each `Set` is stored, then judged by the validator (when one is
/// set) and reported to every listener in the order of registration, with the verdict. A refused change stays
/// stored; the refusal only reaches the listeners. A get-or-initialise read that stores its default is reported as
/// accepted without asking the validator. Validator and listeners run in the changing thread under the store's
/// lock; they may call back into the store, and add or remove listeners while they are called.
class CKvObservableSettings : public CKvSettings {
public:
    CKvObservableSettings(const CKvString& filePath, const CKvString& rootElement, bool writeEmpty);
    CKvObservableSettings(CKvString* textBuffer, const CKvString& rootElement, bool writeEmpty);
    ~CKvObservableSettings() override;

    /// The validator is not owned; clear it before it is destroyed.
    void SetValidator(IKvSettingsValidator* validator) { m_validator = validator; }
    [[nodiscard]] IKvSettingsValidator* GetValidator() const { return m_validator; }

    /// Listeners are not owned and must be removed before they are destroyed. A listener added twice is called
    /// twice per change until it is removed twice.
    void AddListener(IKvSettingsListener* listener);
    /// Removes the first registration of the listener; nothing when it is absent.
    void RemoveListener(IKvSettingsListener* listener);

    /// Calls every listener with the change.
    void NotifyListeners(const CKvString& key, CKvProperty* property, const CKvString& message, bool accepted);

protected:
    void OnStored(const CKvString& key, CKvProperty& property, bool initialised) override;

private:
    IKvSettingsValidator* m_validator = nullptr;
    // Guarded by the store's lock. While listeners are being called, removed ones are only nulled, so that the
    // walk stays valid; they are swept when the outermost walk ends.
    std::vector<IKvSettingsListener*> m_listeners;
    std::uint32_t m_notifying = 0;
};
