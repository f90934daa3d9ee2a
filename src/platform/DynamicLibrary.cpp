#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace platform {

bool DynamicLibrary::Open(const std::string& path, std::string& error) {
    Close();
    error.clear();
    dlerror();  // forget an earlier message
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle != nullptr) return true;
    if (const char* message = dlerror()) error = message;
    return false;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (m_handle == nullptr) return nullptr;
    return dlsym(m_handle, name);
}

void DynamicLibrary::Close() {
    if (m_handle == nullptr) return;
    dlclose(m_handle);
    m_handle = nullptr;
}

}  // namespace platform
