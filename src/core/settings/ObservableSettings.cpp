#include "core/settings/ObservableSettings.h"

#include <algorithm>

CKvObservableSettings::CKvObservableSettings(const CKvString& filePath, const CKvString& rootElement, bool writeEmpty)
    : CKvSettings(filePath, rootElement, writeEmpty) {
    AddTypeId<CKvObservableSettings>();
}

CKvObservableSettings::CKvObservableSettings(CKvString* textBuffer, const CKvString& rootElement, bool writeEmpty)
    : CKvSettings(textBuffer, rootElement, writeEmpty) {
    AddTypeId<CKvObservableSettings>();
}

CKvObservableSettings::~CKvObservableSettings() = default;

void CKvObservableSettings::AddListener(IKvSettingsListener* listener) {
    CKvMutexLock lock(&m_mutex);
    m_listeners.push_back(listener);
}

void CKvObservableSettings::RemoveListener(IKvSettingsListener* listener) {
    CKvMutexLock lock(&m_mutex);
    const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found == m_listeners.end() || !listener) return;
    if (m_notifying > 0) {
        *found = nullptr;
    } else {
        m_listeners.erase(found);
    }
}

void CKvObservableSettings::NotifyListeners(const CKvString& key, CKvProperty* property, const CKvString& message,
                                            bool accepted) {
    CKvMutexLock lock(&m_mutex);
    ++m_notifying;
    // By index: a listener may add listeners (they are called too) or remove any (they are skipped).
    for (std::size_t i = 0; i < m_listeners.size(); ++i) {
        if (IKvSettingsListener* listener = m_listeners[i])
            listener->OnSettingChanged(key, this, property, accepted, message);
    }
    if (--m_notifying == 0) std::erase(m_listeners, nullptr);
}

void CKvObservableSettings::OnStored(const CKvString& key, CKvProperty& property, bool initialised) {
    CKvString message;
    bool accepted = true;
    if (m_validator && !initialised) accepted = m_validator->Validate(key, this, &property, message);
    NotifyListeners(key, &property, message, accepted);
}
