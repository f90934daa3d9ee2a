#pragma once

#include <memory>
#include <vector>

#include "core/String.h"
#include "platform/DynamicLibrary.h"

class CKvLogger;

/// A code library loaded at run time from a file and looked into by symbol name. Symbols are valid only while
/// it is loaded; the destructor unloads it. One thread at a time.
class CKvDynamicModule {
public:
    /// Not loaded yet; the path is kept normalised.
    explicit CKvDynamicModule(const CKvString& path);
    virtual ~CKvDynamicModule();
    CKvDynamicModule(const CKvDynamicModule&) = delete;
    CKvDynamicModule& operator=(const CKvDynamicModule&) = delete;

    /// Loads the file; false with "Error while loading <path>: <the loader's reason>" in `error` when given.
    [[nodiscard]] bool Load(CKvString* error);
    /// The symbol's address, null when it is missing or the module is not loaded (then false).
    [[nodiscard]] bool GetSymbol(const char* name, void*& address) const;
    /// Releases the module; nothing when it is not loaded.
    void Unload();

    [[nodiscard]] bool IsLoaded() const { return m_library.IsOpen(); }
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }

private:
    CKvString m_path;
    platform::DynamicLibrary m_library;
};

/// Loads every module file that matches a pattern ("folder/cmt*.kvf").
class CKvDynamicModuleSet {
public:
    explicit CKvDynamicModuleSet(const CKvString& pattern) : m_pattern(pattern) {}

    /// Forgets what was loaded, then loads each match; a failure is logged under "DynamicModuleHandler" when a
    /// logger is given and appended to `GetErrors` as the file name, a blank and the reason.
    void LoadAll(CKvLogger* log);

    [[nodiscard]] const std::vector<std::unique_ptr<CKvDynamicModule>>& GetModules() const { return m_modules; }
    [[nodiscard]] const CKvString& GetErrors() const { return m_errors; }

private:
    CKvString m_pattern;
    std::vector<std::unique_ptr<CKvDynamicModule>> m_modules;
    CKvString m_errors;
};
