#pragma once

#include "core/String.h"

class CKvProperty;
class IKvSettings;

/// Hears about every change of an observable settings store. Called in the changing thread while it holds the
/// store's lock: a listener may call back into the store, but must not wait for a thread that uses it.
class IKvSettingsListener {
public:
    virtual ~IKvSettingsListener() = default;
    /// The property is already stored under the key, also when the validator refused it (accepted false, with the
    /// validator's message).
    virtual void OnSettingChanged(const CKvString& key, IKvSettings* settings, CKvProperty* property, bool accepted,
                                  const CKvString& message) = 0;
};

/// Judges each change of an observable settings store, under the store's lock. A refusal does not undo the change;
/// it only reaches the listeners.
class IKvSettingsValidator {
public:
    virtual ~IKvSettingsValidator() = default;
    /// Whether the change is acceptable; otherwise writes the reason into `message`.
    [[nodiscard]] virtual bool Validate(const CKvString& key, IKvSettings* settings, CKvProperty* property,
                                        CKvString& message) = 0;
};
