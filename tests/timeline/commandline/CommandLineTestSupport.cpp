#include "timeline/commandline/CommandLineTestSupport.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "core/Path.h"
#include "core/XMLReader.h"
#include "formats/DpxHeader.h"
#include "grading/ModelXml.h"

namespace cmdtest {

namespace {

class CSound : public IKvSoundFile {
public:
    CSound(const CKvString& path, std::int64_t samples, double rate, bool placeholder)
        : m_path(path), m_samples(samples), m_rate(rate), m_placeholder(placeholder) {}
    const CKvString& GetPath() const override { return m_path; }
    const CKvGuid& GetGuid() const override { return m_guid; }
    void SetGuid(const CKvGuid& guid) override { m_guid = guid; }
    std::int64_t GetSampleCount() const override { return m_samples; }
    double GetSampleRate() const override { return m_rate; }
    bool IsPlaceholder() const override { return m_placeholder; }

private:
    CKvString m_path;
    CKvGuid m_guid;
    std::int64_t m_samples;
    double m_rate;
    bool m_placeholder;
};

}  // namespace

bool CFakeMedia::ProbeMovie(const CKvString& path, SKvMovieFacts& facts, CKvString& error) {
    const auto found = movies.find(GetFileName(path).Str());
    if (found == movies.end()) {
        error = "Error opening " + path + ": not a movie";
        return false;
    }
    facts = found->second;
    return true;
}

bool CFakeMedia::ProbeSound(const CKvString& path, SKvSoundFacts& facts) {
    const auto found = sounds.find(GetFileName(path).Str());
    if (found == sounds.end()) return false;
    facts = found->second;
    return true;
}

CKvRef<IKvSoundFile> CFakeMedia::Open(const CKvString& path) {
    SKvSoundFacts facts;
    if (!ProbeSound(path, facts)) return nullptr;
    return MakeRef<CSound>(path, facts.samples, facts.sampleRate, false);
}

CKvRef<IKvSoundFile> CFakeMedia::MakePlaceholder(const CKvString& path, std::int32_t frames, double frameRate) {
    return MakeRef<CSound>(path, static_cast<std::int64_t>(frames / frameRate * 48000), 48000, true);
}

CCurrentFolder::CCurrentFolder() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer)) m_previous = buffer;
    if (::chdir(m_folder.Path().c_str()) != 0) std::perror("chdir");
}

CCurrentFolder::~CCurrentFolder() {
    if (!m_previous.empty() && ::chdir(m_previous.c_str()) != 0) std::perror("chdir");
}

void CCurrentFolder::WriteSequence(const std::string& stem, int first, int last, int digits) const {
    const std::vector<std::uint8_t> bytes = CKvDpxHeader().Serialize();
    for (int frame = first; frame <= last; ++frame) {
        char number[16];
        std::snprintf(number, sizeof number, "%0*d", digits, frame);
        m_folder.WriteFile(stem + "." + number + ".dpx", std::string(bytes.begin(), bytes.end()));
    }
}

std::unique_ptr<SLoadedComposition> LoadComposition(const CKvString& text, CFakeMedia& media) {
    auto loaded = std::make_unique<SLoadedComposition>();
    CKvXMLReader reader;
    if (!reader.Open(text, false)) return loaded;
    try {
        if (reader.NextElement() || !reader.GetTagName().EqualsNoCase("KorvexComposition")) return loaded;
        while (!reader.NextElement() && !reader.IsAtEnd()) {
            const CKvString tag = reader.GetTagName();
            if (tag.EqualsNoCase("general")) {
                while (!reader.NextElement() && !reader.IsAtEnd()) {
                    const CKvString child = reader.GetTagName();
                    if (child.EqualsNoCase("version"))
                        loaded->version = ReadLeafText(reader).AsInt();
                    else if (child.EqualsNoCase("basefps"))
                        loaded->frameRate = ReadLeafText(reader).AsDouble();
                    else
                        (void)reader.SkipElement();
                }
            } else if (tag.EqualsNoCase("assets")) {
                loaded->assets.ReadXml(reader);
            } else if (tag.EqualsNoCase("timeline")) {
                SKvTimelineReadContext context;
                context.frameRate = loaded->frameRate;
                context.compatibility = KvCompatibilityModeForVersion(loaded->version);
                context.sound.opener = &media;
                context.assets = &loaded->assets;
                std::unique_ptr<CKvError> error;
                SLoadedTimeline timeline{CKvTimeline::ReadXml(reader, error, context)};
                if (error && !loaded->error) loaded->error = std::move(error);
                if (timeline.timeline) loaded->timelines.push_back(std::move(timeline));
            } else {
                (void)reader.SkipElement();
            }
        }
    } catch (const std::exception& failure) {
        loaded->error = std::make_unique<CKvError>(CKvString(failure.what()));
    }
    return loaded;
}

std::vector<const CKvTrack*> SLoadedTimeline::Tracks(EKvClipKind kind) const {
    std::vector<const CKvTrack*> tracks;
    for (std::int32_t i = 0; i < timeline->GetTrackCount(); ++i)
        if (timeline->GetTrack(i)->GetKind() == kind) tracks.push_back(timeline->GetTrack(i));
    return tracks;
}

std::string ValueOf(const CKvString& text, const std::string& tag) {
    const std::string document = text.Str();
    const std::string open = "<" + tag + ">\"";
    const std::size_t at = document.find(open);
    if (at == std::string::npos) return {};
    const std::size_t start = at + open.size();
    return document.substr(start, document.find("\"</", start) - start);
}

}  // namespace cmdtest
