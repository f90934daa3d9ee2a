#pragma once

#include <string>

namespace platform {

/// A shared library loaded at run time (dlopen): every symbol is bound at load, so that a library missing one
/// fails to load rather than in the middle of a call, and its symbols stay private to it. Unloaded by the
/// destructor. One thread at a time.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Close(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    /// Loads the file; false with the loader's own message in `error` (empty when it gave none).
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    /// The address of an exported symbol; null when it is missing or nothing is loaded.
    [[nodiscard]] void* Symbol(const char* name) const;
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};

}  // namespace platform
