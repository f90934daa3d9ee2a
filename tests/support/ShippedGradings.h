#pragma once

// The shader templates and looks that ship in data/, and a grading of each template at values that are not
// neutral: what the tests that hold the viewer to the render draw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "support/FileBytes.h"

/// The files below data/`folder` with the extension, sorted.
inline std::vector<std::filesystem::path> ShippedFiles(const char* folder, const char* extension) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(TINTARA_SOURCE_DIR) / "data" / folder))
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

/// A layer of the template with every slider moved a third of the way from its default towards its far end, its
/// qualifier set to a range of colours, and a shipped cube where it names a LUT.
inline CKvRef<CKvGrading> TemplateGrading(const std::filesystem::path& path) {
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString(path.stem().string().c_str()));
    const std::string text = ReadFileBytes(path);
    const std::regex slider(R"(<SLIDER\s[^>]*>)", std::regex::icase);
    const auto attribute = [](const std::string& tag, const char* name, double fallback) {
        const std::regex pattern(std::string("\\b") + name + "=\"?(-?[0-9.eE+-]+)", std::regex::icase);
        std::smatch match;
        return std::regex_search(tag, match, pattern) ? std::stod(match[1]) : fallback;
    };
    for (auto it = std::sregex_iterator(text.begin(), text.end(), slider); it != std::sregex_iterator(); ++it) {
        const std::string tag = it->str();
        std::smatch name;
        if (!std::regex_search(tag, name, std::regex(R"re(name="([^"]+)")re"))) continue;
        const double value = attribute(tag, "default", 0), low = attribute(tag, "min", value - 1),
                     high = attribute(tag, "max", value + 1);
        const double far = std::fabs(high - value) >= std::fabs(low - value) ? high : low;
        (void)layer->SetNumber(CKvString(name[1].str().c_str()), value + (far - value) / 3, CKvString("0"));
    }
    // A qualifier keys the oranges: hue 30 degrees either side of 30, mid lightness, saturation above 0.4.
    const std::regex range(R"(<RANGECONTROL\s[^>]*>)", std::regex::icase);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), range); it != std::sregex_iterator(); ++it) {
        const std::string tag = it->str();
        const struct {
            const char* attribute;
            double x, y, z;
        } parts[] = {
            {"enable", 1, 1, 1}, {"name", 30, 0.5, 0.7}, {"range", 30, 0.35, 0.3}, {"tolerance", 15, 0.1, 0.1}};
        for (const auto& part : parts) {
            std::smatch name;
            if (!std::regex_search(tag, name, std::regex(std::string("\\b") + part.attribute + R"re(="([^"]+)")re")))
                continue;
            const std::string base = name[1].str();
            (void)layer->SetNumber(CKvString((base + ".x").c_str()), part.x, CKvString("0"));
            (void)layer->SetNumber(CKvString((base + ".y").c_str()), part.y, CKvString("0"));
            (void)layer->SetNumber(CKvString((base + ".z").c_str()), part.z, CKvString("0"));
        }
    }
    if (text.find("<TEXTURELIST") != std::string::npos)
        (void)layer->SetText(CKvString("LUT"), CKvString("Teal Orange.cube"), CKvString(""));
    (void)grading->AddLayer(std::move(layer));
    return grading;
}

/// Calls `draw`(name, grading) with each shipped template's grading but the key's pass-through, which is meant to
/// leave the picture as it is.
template <class Draw>
void ForEachShippedTemplate(Draw draw) {
    const std::vector<std::filesystem::path> templates = ShippedFiles("shaders", ".kvtp");
    ASSERT_GE(templates.size(), 60u);
    for (const std::filesystem::path& path : templates) {
        if (path.stem() == "PassThrough") continue;
        CKvRef<CKvGrading> grading = TemplateGrading(path);
        draw(path.stem().string(), *grading);
    }
}

/// Calls `draw`(name, grading, mask) with each shipped look and the mask it carries, null when it has none.
template <class Draw>
void ForEachShippedLook(Draw draw) {
    SetLookMaskIO(&CKvMask::LookIO());
    const std::vector<std::filesystem::path> looks = ShippedFiles("looks", ".look");
    ASSERT_EQ(looks.size(), 8u);
    for (const std::filesystem::path& path : looks) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        CKvRef<CKvMask> mask;
        CKvString error;
        ASSERT_TRUE(grading->ReadLookFile(CKvString(ReadFileBytes(path).c_str()), &mask, nullptr, false, &error))
            << path << ": " << error.GetText();
        draw(path.stem().string(), *grading, mask.Get());
    }
}
