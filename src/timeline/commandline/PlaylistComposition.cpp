#include "timeline/commandline/PlaylistComposition.h"

#include <optional>
#include <vector>

#include "core/Environment.h"
#include "core/XMLWriter.h"
#include "core/settings/ObservableSettings.h"
#include "media/assets/ReelTable.h"
#include "timeline/commandline/CommandLineMedia.h"
#include "timeline/commandline/CommandLineShot.h"
#include "timeline/commandline/CommandLineSound.h"

namespace {

struct SLine {
    int number = 0;  // among all lines, from 1
    CKvString text;
};

// The non-empty lines; CR, LF and CR LF each end one.
std::vector<SLine> SplitLines(const CKvString& text) {
    std::vector<SLine> lines;
    int number = 1;
    int start = 0;
    const int length = text.GetLength();
    for (int i = 0; i <= length; ++i) {
        const char c = i < length ? text.GetAt(i) : '\n';
        if (c != '\n' && c != '\r') continue;
        if (i > start) lines.push_back({number, text.Mid(start, i - start)});
        if (c == '\r' && i + 1 < length && text.GetAt(i + 1) == '\n') ++i;
        ++number;
        start = i + 1;
    }
    return lines;
}

// The fields between runs of tabs, each trimmed of blanks and double quotes at its ends.
std::vector<CKvString> SplitFields(const CKvString& line) {
    std::vector<CKvString> fields;
    int start = 0;
    const int length = line.GetLength();
    while (start < length) {
        while (start < length && line.GetAt(start) == '\t') ++start;
        if (start >= length) break;
        int end = line.FindChar('\t', start);
        if (end < 0) end = length;
        CKvString field = line.Mid(start, end - start);
        field.Trim(" \t\"");
        fields.push_back(field);
        start = end;
    }
    return fields;
}

struct SFields {
    CKvString source;
    std::optional<std::int32_t> in;
    std::optional<std::int32_t> out;
    CKvString sound;
};

// Path; path and sound; path and in; path, in and sound; path, in and out; path, in, out and sound.
bool ParseFields(const std::vector<CKvString>& fields, SFields& parsed) {
    if (fields.empty()) return false;
    parsed.source = fields[0];
    std::size_t next = 1;
    const auto number = [&](std::optional<std::int32_t>& slot) {
        std::int32_t value = 0;
        if (next >= fields.size() || !fields[next].ToInt(value)) return false;
        slot = value;
        ++next;
        return true;
    };
    if (number(parsed.in)) (void)number(parsed.out);
    if (next + 1 == fields.size()) {
        parsed.sound = fields[next];
        ++next;
    }
    return next == fields.size() && !parsed.source.IsEmpty();
}

}  // namespace

bool WritePlaylistComposition(const CKvString& text, CKvString& output, double frameRate, bool frameRateFixed,
                              bool stereo, IKvCommandLineMedia* media, int* line) {
    // Split before the output, which may be the text, is replaced. A byte-order mark that an editor put before
    // the first line is not part of its path.
    const bool marked = text.StartsWith(CKvString("\xEF\xBB\xBF"));
    const std::vector<SLine> lines = SplitLines(marked ? text.Mid(3) : text);
    IKvCommandLineMedia& probe = media ? *media : KvMovieHostMedia();
    const double maxRate = CKvEnvironment::Instance().GetUserSettings().GetDouble("Timeline.MaxBaseFpsFromVideo", 30.0);
    CKvXMLWriter writer(&output, CKvXMLWriter::EKind::Xml);
    bool converted = true;
    {
        CKvXMLElementScope composition(writer, "KorvexComposition");
        {
            CKvXMLElementScope general(writer, "general");
            writer.WriteValue("version", "3");
            writer.WriteValue("basefps", "%BASEFPS%");
            writer.WriteValue("dropframe", "0");
            writer.WriteValue("masterplayhead", "0");
            writer.WriteValue("mastertime", "0");
            writer.WriteValue("currentview", "0");
            CKvXMLElementScope view(writer, "view");
            writer.WriteValue("firstvisibleframe", "0");
            writer.WriteValue("secondsshown", "1");
        }
        CKvReelTable reels;
        CKvCommandLineShot shot(writer);
        CKvCommandLineSoundList sounds(writer, frameRate);
        CKvXMLElementScope timeline(writer, "timeline");
        writer.WriteValue("title", "Playlist");
        writer.WriteValue("stereo", stereo ? "1" : "0");
        {
            CKvXMLElementScope track(writer, "track");
            for (const SLine& playlistLine : lines) {
                SFields fields;
                CKvCommandLineShot::SOpened opened;
                converted = ParseFields(SplitFields(playlistLine.text), fields) &&
                            shot.OpenSource(reels, fields.source, nullptr, stereo, probe, opened);
                if (converted && opened.isMovie && !frameRateFixed && opened.frameRate > 0.999999999 &&
                    opened.frameRate <= maxRate) {
                    frameRate = opened.frameRate;
                    frameRateFixed = true;
                    sounds.SetFrameRate(frameRate);
                }
                if (converted && fields.in)
                    shot.SetRange(*fields.in, fields.out.value_or(CKvCommandLineShot::kToTheEnd), false);
                if (converted && !fields.sound.IsEmpty()) {
                    CKvCommandLineSound& sound = sounds.AddNew();
                    converted = sound.Load(fields.sound, probe);
                    sound.position = shot.GetTimelinePosition();
                }
                if (!converted) {
                    if (line) *line = playlistLine.number;
                    break;
                }
                shot.Write();
            }
        }
        if (converted) sounds.WriteTracks();
    }
    output.ReplaceFirst("%BASEFPS%", CKvString::FromDouble(frameRate, 15, false, true));
    return converted;
}
