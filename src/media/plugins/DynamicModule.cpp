#include "media/plugins/DynamicModule.h"

#include "core/FileFinder.h"
#include "core/Logger.h"
#include "core/Path.h"

CKvDynamicModule::CKvDynamicModule(const CKvString& path) : m_path(path) {
    m_path.NormalizePath();
}

CKvDynamicModule::~CKvDynamicModule() = default;

bool CKvDynamicModule::Load(CKvString* error) {
    std::string reason;
    if (m_library.Open(m_path.Str(), reason)) return true;
    if (error != nullptr) {
        if (reason.empty())
            error->Format("Error while loading %s: %d (no corresponding system error message)", m_path.GetText(), 0);
        else
            error->Format("Error while loading %s: %s", m_path.GetText(), reason.c_str());
    }
    return false;
}

bool CKvDynamicModule::GetSymbol(const char* name, void*& address) const {
    address = m_library.Symbol(name);
    return address != nullptr;
}

void CKvDynamicModule::Unload() {
    m_library.Close();
}

void CKvDynamicModuleSet::LoadAll(CKvLogger* log) {
    m_errors = CKvString();
    m_modules.clear();
    CKvFileFinder finder(m_pattern, false);
    while (finder.Next()) {
        if (finder.IsDotEntry() || finder.IsFolder()) continue;
        auto module = std::make_unique<CKvDynamicModule>(finder.GetPath());
        CKvString error;
        const CKvString name = finder.GetName();
        if (module->Load(&error)) {
            if (log != nullptr) log->Log("DynamicModuleHandler", "Loaded dynamic module %s", name.GetText());
            m_modules.push_back(std::move(module));
        } else {
            m_errors += name + " " + error;
            if (log != nullptr)
                log->Log("DynamicModuleHandler", "Failed to load dynamic module %s - %s", name.GetText(),
                         error.GetText());
        }
    }
}
