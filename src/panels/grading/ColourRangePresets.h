#pragma once

#include <cmath>
#include <string_view>
#include <vector>

#include "core/String.h"

/// The signed way from hue `centre` to hue `hue` (degrees): of the three ways round, the shortest (the first on a
/// tie), so that a range can grow across 0°.
[[nodiscard]] inline double KvHueDistance(double hue, double centre) {
    double best = hue - centre;
    for (const double d : {hue - 360 - centre, hue + 360 - centre})
        if (std::fabs(d) < std::fabs(best)) best = d;
    return best;
}

/// A hue brought into [0, 360).
[[nodiscard]] inline double KvWrapHue(double hue) {
    hue = std::fmod(hue, 360.0);
    return hue < 0 ? hue + 360.0 : hue;
}

/// A named colour range: its two ends as hue (degrees), lightness and saturation. A single colour has both ends
/// equal; a range across red keeps its ends within 180° of each other, one of them negative.
struct CKvColourRangePreset {
    CKvString name;
    double first[3] = {0, 0, 0};
    double second[3] = {0, 0, 0};

    /// The swatch of the preset: the mean hue and lightness with the larger saturation, packed opaque.
    [[nodiscard]] std::uint32_t SwatchColour() const;
};

/// The named colour ranges of the secondaries, read once from the preset file (`RangeWheelPresets`, one range a
/// line: name, kind and values separated by tabs; "#" starts a comment). Kinds, in any case: "RGB" r,g,b, "HLS"
/// h,l,s, "Range" h,l,s and a second h,l,s; another word gives a range of zeros. A line that does not read
/// gives an entry named as invalid; a file without entries (or none at all) gives one entry named as not found.
/// The range wheels and the HLS range controls each keep a list of their own; loaded on first use, never again.
/// Main thread only.
class CKvColourRangePresetList {
public:
    CKvColourRangePresetList(const char* invalidName, const char* notFoundName);

    /// Reads the file once; later calls do nothing (also after a file that could not be read).
    void Load(const CKvString& path);
    /// Replaces the entries by those of the text; `readable` false stands for a file that could not be read.
    void LoadText(std::string_view text, bool readable);
    [[nodiscard]] bool IsLoaded() const { return m_loaded; }
    [[nodiscard]] const std::vector<CKvColourRangePreset>& GetEntries() const { return m_entries; }

private:
    [[nodiscard]] CKvColourRangePreset ReadLine(const CKvString& line) const;

    CKvString m_invalidName;
    CKvString m_notFoundName;
    bool m_loaded = false;
    std::vector<CKvColourRangePreset> m_entries;
};

/// The range wheels' list (placeholder names in English).
[[nodiscard]] CKvColourRangePresetList& RangeWheelPresets();
/// The HLS range controls' list (placeholder names localised).
[[nodiscard]] CKvColourRangePresetList& HlsRangePresets();
/// The preset file of the environment, loaded into `list` when it is not yet.
void LoadRangePresets(CKvColourRangePresetList& list);
