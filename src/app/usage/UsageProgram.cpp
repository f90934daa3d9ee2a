#include "app/usage/UsageProgram.h"

#include "core/Path.h"

int CKvUsageProgram::Initialize(const SKvUsageProduct& product, std::int32_t mode, const CKvString& folder,
                                const CKvString& familyOverride) {
    if (product.family.IsEmpty()) return NoFamily;
    if (product.product.IsEmpty()) return NoProduct;
    m_folder = folder.IsEmpty() ? GetProgramFolder() : folder;
    if (m_folder.IsEmpty()) return NoFolder;
    m_optInFamily = familyOverride.IsEmpty() ? product.family : familyOverride;
    if (m_optInFamily == CKvString("RX5.1")) m_optInFamily = CKvString("RX5.5");
    m_mode = mode;
    if (!m_sink.IsAllowedByPolicy() || (mode == 1 && !OptedIn())) {
        m_deferred = Deferred{product, mode};
        return Done;
    }
    if (!Load()) return NotLoaded;
    Start(product, mode);
    return Done;
}

bool CKvUsageProgram::OptedIn() {
    const std::int32_t optIn = m_sink.ReadOptIn(m_optInFamily);
    return optIn == 1 || (m_mode == 0 && optIn != 0);
}

bool CKvUsageProgram::Load() {
    if (m_loaded) return true;
    m_loaded = m_sink.Load(m_folder) || (GetProgramFolder() != m_folder && m_sink.Load(GetProgramFolder()));
    return m_loaded;
}

void CKvUsageProgram::Start(const SKvUsageProduct& product, std::int32_t mode) {
    constexpr std::int32_t kNoDisplayNames = 5;
    m_sink.SetProductDisplayName(kNoDisplayNames, nullptr);
    m_sink.EnableCrashDetection(m_crashDetection);
    m_sink.Initialize(product, mode, m_folder, m_optInFamily);
}

void* CKvUsageProgram::GetLogHandle() {
    return m_loaded ? m_sink.GetLogHandle() : nullptr;
}

int CKvUsageProgram::DisplayOptInOutDialog(void* parent) {
    if (!m_loaded) {
        if (!m_deferred) return Done;
        if (!Load()) return NotLoaded;
        const Deferred deferred = std::move(*m_deferred);
        m_deferred.reset();
        Start(deferred.product, deferred.mode);
    }
    m_sink.DisplayOptInOutDialog(parent);
    return Done;
}

void CKvUsageProgram::Terminate() {
    m_deferred.reset();
    if (!m_loaded) return;
    m_sink.Terminate();
    m_sink.Unload();
    m_loaded = false;
}
