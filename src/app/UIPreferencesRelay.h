#pragma once

#include <cstdint>

#include "raster/UIPreferences.h"
#include "ui/core/WindowContainer.h"

/// Passes each change of the UI preferences on to the windows under a root as a notification of the same code
/// (a changed lock makes them show or hide their lock and close buttons), for as long as it lives. The root
/// outlives it. Main thread only.
class CKvUIPreferencesRelay final : public IKvUIPreferencesListener {
public:
    explicit CKvUIPreferencesRelay(CKvWindowContainer& root) : m_root(root) {
        CKvUIPreferences::Instance().AddListener(this);
    }
    ~CKvUIPreferencesRelay() override { CKvUIPreferences::Instance().RemoveListener(this); }
    CKvUIPreferencesRelay(const CKvUIPreferencesRelay&) = delete;
    CKvUIPreferencesRelay& operator=(const CKvUIPreferencesRelay&) = delete;

    void Notify(EUIPreferenceChange change) override { m_root.OnNotify(std::int32_t(change)); }

private:
    CKvWindowContainer& m_root;
};
