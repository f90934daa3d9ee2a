#include "panels/grading/ColourRangePresets.h"

#include <algorithm>
#include <string>

#include "colour/ColourMaths.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "platform/FileIo.h"
#include "raster/RasterImage.h"

namespace {

const CKvString kTrimmed("\n\t \r");

/// Reads a colour's text as a colour field does: one number (a grey), two (a grey and an alpha), three or four
/// (the components and an alpha); the alpha is not kept. In doubles, so that "0.4" stays 0.4.
bool ReadTriple(const CKvString& text, double out[3]) {
    std::vector<double> parts;
    const std::string_view view = text.View();
    std::size_t at = 0;
    while (at <= view.size()) {
        const std::size_t end = std::min(view.find(',', at), view.size());
        CKvString part(std::string(view.substr(at, end - at)).c_str());
        part.Trim(kTrimmed);
        double value = 0;
        if (!part.ToDouble(value)) return false;
        parts.push_back(value);
        at = end + 1;
    }
    if (parts.empty() || parts.size() > 4) return false;
    if (parts.size() <= 2) {
        out[0] = out[1] = out[2] = parts[0];
    } else {
        for (int c = 0; c < 3; ++c) out[c] = parts[std::size_t(c)];
    }
    return true;
}

}  // namespace

std::uint32_t CKvColourRangePreset::SwatchColour() const {
    CKvColorF colour{0, 0, 0, 1};
    HlsToRgbF(static_cast<float>((first[0] + second[0]) / 2), static_cast<float>((first[1] + second[1]) / 2),
              static_cast<float>(std::max(first[2], second[2])), colour);
    return PackColour(colour.red, colour.green, colour.blue, 1.0f);
}

CKvColourRangePresetList::CKvColourRangePresetList(const char* invalidName, const char* notFoundName)
    : m_invalidName(invalidName), m_notFoundName(notFoundName) {}

void CKvColourRangePresetList::Load(const CKvString& path) {
    if (m_loaded) return;
    std::string text;
    const bool readable = !path.IsEmpty() && platform::ReadWholeFile(path.Str(), text);
    LoadText(text, readable);
}

CKvColourRangePreset CKvColourRangePresetList::ReadLine(const CKvString& line) const {
    CKvColourRangePreset invalid;
    invalid.name = CKvDictionary::Instance().Translate(m_invalidName);
    // Fields are separated by runs of tabs: name, kind, value, and the rest of the line as the second value.
    const std::string_view view = line.View();
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < view.size() && fields.size() < 3) {
        while (at < view.size() && view[at] == '\t') ++at;
        if (at >= view.size()) break;
        const std::size_t end = std::min(view.find('\t', at), view.size());
        fields.push_back(view.substr(at, end - at));
        at = end;
    }
    if (fields.size() < 3) return invalid;
    CKvString rest(std::string(view.substr(std::min(at, view.size()))).c_str());
    rest.Trim(kTrimmed);
    CKvString value(std::string(fields[2]).c_str());
    value.Trim(kTrimmed);
    const CKvString kind(std::string(fields[1]).c_str());

    CKvColourRangePreset preset;
    preset.name = CKvString(std::string(fields[0]).c_str());
    if (kind.EqualsNoCase("RGB")) {
        double rgb[3];
        if (!ReadTriple(value, rgb)) return invalid;
        RgbToHls(rgb[0], rgb[1], rgb[2], preset.first[0], preset.first[1], preset.first[2]);
        std::copy(preset.first, preset.first + 3, preset.second);
    } else if (kind.EqualsNoCase("HLS")) {
        if (!ReadTriple(value, preset.first)) return invalid;
        std::copy(preset.first, preset.first + 3, preset.second);
    } else if (kind.EqualsNoCase("Range")) {
        if (!ReadTriple(value, preset.first) || !ReadTriple(rest, preset.second)) return invalid;
        // The ends stay within half a turn of each other, so that their mean lies inside the range.
        if (preset.second[0] - preset.first[0] > 180) preset.second[0] -= 360;
        if (preset.first[0] - preset.second[0] > 180) preset.first[0] -= 360;
    }
    return preset;
}

void CKvColourRangePresetList::LoadText(std::string_view text, bool readable) {
    m_loaded = true;
    m_entries.clear();
    if (readable) {
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = std::min(text.find_first_of("\n\r", at), text.size());
            CKvString line(std::string(text.substr(at, end - at)).c_str());
            at = end + 1;
            line.Trim(kTrimmed);
            if (line.IsEmpty() || line.View().front() == '#') continue;
            m_entries.push_back(ReadLine(line));
        }
    }
    if (m_entries.empty()) {
        CKvColourRangePreset none;
        none.name = CKvDictionary::Instance().Translate(m_notFoundName);
        m_entries.push_back(none);
    }
}

CKvColourRangePresetList& RangeWheelPresets() {
    static CKvColourRangePresetList list("(Invalid Preset)", "(No presets found)");
    return list;
}

CKvColourRangePresetList& HlsRangePresets() {
    static CKvColourRangePresetList list("$$$/Secondaries/Presets/Labels/Invalid=(Invalid Preset)",
                                         "$$$/Secondaries/Presets/Labels/NotFound=(No presets found)");
    return list;
}

void LoadRangePresets(CKvColourRangePresetList& list) {
    list.Load(CKvEnvironment::Instance().GetPresetFile(CKvEnvironment::EPreset::RangeWheels));
}
