#include "support/DriverModules.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>
#include <vector>

void KvPinGraphicsDriverModules() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            for (const std::string_view part : {"/dri/", "mesa", "glapi", "gallium", "LLVM", "gbm"}) {
                if (name.find(part) != std::string_view::npos) {
                    static_cast<std::vector<std::string>*>(found)->emplace_back(name);
                    break;
                }
            }
            return 0;
        },
        &names);
    for (const std::string& name : names) (void)dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The driver's own allocations, by the modules that make them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\nleak:libEGL_mesa\nleak:libglapi\nleak:libLLVM\nleak:libgbm\n";
}
