// Writes each CPU effect's program as ARB fragment program text: <folder>/<effect>.arbfp, then
// <folder>/programs.list with one effect name per line. Exit code 1 when a file cannot be written.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cpushader/ArbPrinter.h"
#include "cpushader/EffectCatalogue.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
    // Written beside and renamed, so that a build never sees half a file.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: print_arb_programs <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string list;
    for (const CKvCpuEffect& effect : CpuEffectTable()) {
        const CKvString text = PrintArbProgram(BuildCpuEffect(effect));
        const std::filesystem::path path = folder / (std::string(effect.name) + ".arbfp");
        if (!WriteFile(path, text.GetText())) {
            std::fprintf(stderr, "print_arb_programs: cannot write %s\n", path.c_str());
            return 1;
        }
        list += effect.name;
        list += '\n';
    }
    if (!WriteFile(folder / "programs.list", list)) {
        std::fprintf(stderr, "print_arb_programs: cannot write %s\n", (folder / "programs.list").c_str());
        return 1;
    }
    return 0;
}
