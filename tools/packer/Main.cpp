// Packs the UI resource bundle from the drawings of data/ui/ and the UI's fonts, or draws their contact sheet.
//
//   ui_packer --manifest data/ui/manifest.txt --font Name=file.ttf ... --out Resources.kvf
//   ui_packer --manifest data/ui/manifest.txt --sheet sheet.png

#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BundleWriter.h"
#include "ContactSheet.h"
#include "Drawing.h"
#include "Manifest.h"

namespace {

struct Options {
    std::filesystem::path manifest;
    std::vector<std::pair<std::string, std::filesystem::path>> fonts;
    std::filesystem::path out;
    std::filesystem::path sheet;
};

bool ReadOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--manifest") {
            options.manifest = value;
        } else if (option == "--out") {
            options.out = value;
        } else if (option == "--sheet") {
            options.sheet = value;
        } else if (option == "--font" && value.find('=') != std::string::npos) {
            const std::size_t equals = value.find('=');
            options.fonts.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !options.manifest.empty() && (!options.out.empty() || !options.sheet.empty());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: ui_packer --manifest FILE [--font NAME=FILE.ttf ...] [--out BUNDLE.kvf] "
                     "[--sheet SHEET.png]\n");
        return 2;
    }
    // The sheet's labels need Qt's fonts, and SVG text needs them too; no window is ever opened.
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    try {
        const std::vector<SKvArtEntry> entries = ReadManifest(options.manifest);
        if (!options.out.empty()) {
            CKvBundleWriter bundle;
            for (const SKvArtEntry& entry : entries) bundle.AddPicture(entry.name, RenderDrawing(entry));
            for (const auto& [name, file] : options.fonts) bundle.AddFont(name, file);
            bundle.Write(options.out);
        }
        if (!options.sheet.empty()) WriteContactSheet(entries, options.sheet);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ui_packer: %s\n", error.what());
        return 1;
    }
    return 0;
}
