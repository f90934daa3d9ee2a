#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "core/settings/ObservableSettings.h"
#include "grading/GradingLayer.h"
#include "grading/ModelXml.h"
#include "timeline/ErrorGuard.h"
#include "timeline/GradingElement.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ClipXml.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/xml/TrackXml.h"

namespace {

constexpr const char* kTruncated =
    "$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected End of File while looking for";
constexpr const char* kUnexpectedTag = "$$$/Errors/UnexpectedTagEncountered=Unexpected tag <%s> encountered.";
constexpr const char* kGeneralFatal =
    "$$$/Errors/GeneralFatalErrorWhileParsingCompositionFile=General fatal error while parsing composition file";
constexpr std::uint32_t kFollowsTable = static_cast<std::uint32_t>(ETimeBase::FollowsTable);
constexpr std::uint32_t kLastTimeBase = static_cast<std::uint32_t>(ETimeBase::AlternateTimeCode);

// A failure that the reader raises itself: reported like the XML reader's own syntax errors.
[[noreturn]] void Throw(const CKvXMLReader& reader, const CKvString& message) {
    throw CKvXMLParseError(message, static_cast<std::int32_t>(reader.GetLine()),
                           static_cast<std::int32_t>(reader.GetColumn()));
}
[[noreturn]] void Throw(const CKvXMLReader& reader, const char* literal) {
    Throw(reader, Tr(literal));
}

std::unique_ptr<CKvError> UnexpectedTag(const CKvXMLReader& reader, const CKvString& tag) {
    CKvString message = Tr(kUnexpectedTag);
    message.Replace("%s", tag);
    return std::make_unique<CKvError>(message, reader.GetPath(), static_cast<std::int32_t>(reader.GetLine()),
                                      static_cast<std::int32_t>(reader.GetColumn()), EKvSeverity::Warning);
}

// The time bases stored with a timeline: 0 to 4, where 3 ("follows the table") means nothing for the table.
std::uint32_t ReadTimeBase(CKvXMLReader& reader, std::uint32_t fallback) {
    std::uint32_t value = 0;
    if (!ReadLeafText(reader).ToUInt(value, 0, kLastTimeBase) || value == kFollowsTable) return fallback;
    return value;
}

// The next child of the element being read; false at its end tag. A document that ends first is a syntax error.
bool NextChild(CKvXMLReader& reader, const char* element) {
    if (reader.NextElement()) return false;
    if (reader.IsAtEnd()) Throw(reader, Tr(kTruncated) + " </" + element + ">");
    return true;
}

}  // namespace

/// The reading of one "timeline" element into a new timeline, with the report it files its problems in.
class CKvTimeline::CReader {
public:
    CReader(CKvXMLReader& reader, const SKvTimelineReadContext& context, CKvError& report)
        : m_reader(reader), m_context(context), m_report(report) {}

    /// Reads the children after the first one, which stands read; null when the timeline gives up.
    std::unique_ptr<CKvTimeline> Read();

private:
    void ReadChild(const CKvString& tag);
    void ReadColorSpace();
    void ReadTrack();
    void ReadPlayhead();
    void ReadGlobalGrading();
    void ReadLayer();
    void ReadLayerEntry(CKvTrack& shots, CKvTrack& gradings);
    void Finish();
    void MoveSoundTracksDown();
    void AddGlobalGrading();

    CKvXMLReader& m_reader;
    const SKvTimelineReadContext& m_context;
    CKvError& m_report;
    std::unique_ptr<CKvTimeline> m_timeline;
    std::uint32_t m_primaryTimeBase = 2;
    std::uint32_t m_alternateTimeBase = 2;
    bool m_compositing = true;
    bool m_stereo = false;
    bool m_thumbnails = false;
    bool m_versions = false;
    bool m_playheadRead = false;
    CKvString m_projectFolder;
    SKvGradingElement m_globalGrading;
    bool m_failed = false;  // a child's error stops the timeline
};

std::unique_ptr<CKvTimeline> CKvTimeline::CReader::Read() {
    m_primaryTimeBase = CKvEnvironment::Instance().GetUserSettings().GetUInt("TimeLine.DefaultTimeBase", 2);
    m_projectFolder = m_context.sound.projectFolder;
    m_timeline = std::make_unique<CKvTimeline>(m_context.frameRate);
    m_timeline->m_reelTable->SetAssetList(m_context.assets);
    do {
        ReadChild(CKvString(m_reader.GetTagName()));
        if (m_failed) {
            m_timeline->m_reelTable->SetAssetList(nullptr);
            return nullptr;
        }
    } while (NextChild(m_reader, "timeline"));
    Finish();
    return std::move(m_timeline);
}

void CKvTimeline::CReader::ReadChild(const CKvString& tag) {
    CKvTimeline& t = *m_timeline;
    if (tag.EqualsNoCase("origin")) {
        t.m_origin = ReadLeafInt(m_reader, t.m_origin);
        if (t.m_tracks.empty()) t.SetAllRanges(t.m_origin);
    } else if (tag.EqualsNoCase("title")) {
        t.m_title = ReadLeafText(m_reader);
    } else if (tag.EqualsNoCase("comment")) {
        t.m_comment = ReadLeafText(m_reader);
    } else if (tag.EqualsNoCase("projectpath")) {
        m_projectFolder = ReadLeafText(m_reader);
        t.m_reelTable->SetBaseFolder(m_projectFolder);
        t.m_soundSources->baseFolder = m_projectFolder;
    } else if (tag.EqualsNoCase("enableversions")) {
        m_versions = ReadLeafBool(m_reader, m_versions);
    } else if (tag.EqualsNoCase("task")) {
        t.m_task = ReadLeafText(m_reader);
    } else if (tag.EqualsNoCase("version")) {
        t.m_version = ReadLeafText(m_reader);
    } else if (tag.EqualsNoCase("versionmode")) {
        t.m_versionMode = ReadLeafText(m_reader);
    } else if (tag.EqualsNoCase("locked")) {
        t.m_locked = ReadLeafBool(m_reader, t.m_locked);
    } else if (tag.EqualsNoCase("stereo")) {
        m_stereo = ReadLeafBool(m_reader, m_stereo);
    } else if (tag.EqualsNoCase("compositing")) {
        m_compositing = ReadLeafBool(m_reader, m_compositing);
    } else if (tag.EqualsNoCase("grading")) {
        t.m_grading = ReadLeafBool(m_reader, t.m_grading);
    } else if (tag.EqualsNoCase("defaulttimebase")) {
        m_primaryTimeBase = ReadTimeBase(m_reader, m_primaryTimeBase);
    } else if (tag.EqualsNoCase("alternatetimebase")) {
        m_alternateTimeBase = ReadTimeBase(m_reader, m_alternateTimeBase);
    } else if (tag.EqualsNoCase("thumbnails")) {
        m_thumbnails = ReadLeafBool(m_reader, m_thumbnails);
    } else if (tag.EqualsNoCase("guiheight")) {
        t.m_guiHeight = ReadLeafInt(m_reader, t.m_guiHeight);
    } else if (tag.EqualsNoCase("properties")) {
        std::unique_ptr<CKvError> error;
        std::unique_ptr<CKvMetadata> properties = ReadMetadata(m_reader, error);
        if (!properties) {
            m_report.AddChild(std::move(error));
            m_failed = true;
            return;
        }
        t.m_properties = std::move(properties);
    } else if (tag.EqualsNoCase("colorspace")) {
        ReadColorSpace();
    } else if (tag.EqualsNoCase("calibration")) {
        CKvString text = ReadLeafText(m_reader);
        CKvString token;
        while (text.NextToken("|", token)) t.m_calibration.push_back(token);
    } else if (tag.EqualsNoCase("track")) {
        ReadTrack();
    } else if (tag.EqualsNoCase("groupbegin") || tag.EqualsNoCase("groupend")) {
        SkipModelElement(m_reader);
        t.AddTrack(std::make_unique<CKvTrack>(tag.EqualsNoCase("groupbegin") ? EKvClipKind::GroupBegin
                                                                             : EKvClipKind::GroupEnd));
    } else if (tag.EqualsNoCase("playhead")) {
        ReadPlayhead();
    } else if (tag.EqualsNoCase("globalgrading")) {
        ReadGlobalGrading();
    } else if (tag.EqualsNoCase("layer")) {
        ReadLayer();
    } else if (tag.EqualsNoCase("grading1d") || tag.EqualsNoCase("1dgrading")) {
        SkipModelElement(m_reader);
    } else {
        m_report.AddChild(UnexpectedTag(m_reader, tag));
        SkipModelElement(m_reader);
    }
}

void CKvTimeline::CReader::ReadColorSpace() {
    CKvString format;
    std::unique_ptr<CKvGradingLayer> layer;
    std::array<double, 4> gains{1.0, 1.0, 1.0, 1.0};
    while (NextChild(m_reader, "colorspace")) {
        const CKvString tag = m_reader.GetTagName();
        if (tag.EqualsNoCase("fileformat")) {
            if (!format.IsEmpty())
                Throw(m_reader,
                      "$$$/Errors/DuplicateFileformatTagInColorSpaceDefinition=Duplicate <fileformat> tag "
                      "in color space definition");
            format = ReadLeafText(m_reader);
        } else if (tag.EqualsNoCase("shader")) {
            if (layer)
                Throw(m_reader,
                      "$$$/Errors/DuplicateShaderTagInColorSpaceDefinition=Duplicate <shader> tag in "
                      "color space definition");
            const std::size_t depth = m_reader.GetDepth();
            std::unique_ptr<CKvError> error;
            layer = CKvGradingLayer::ReadXml(m_reader, error);
            if (!layer) {
                // The block goes on without a layer, after the rest of the failed one.
                m_report.AddChild(std::move(error));
                (void)m_reader.SkipToDepth(depth - 1);
            }
        } else if (tag.EqualsNoCase("bayerwb")) {
            static constexpr const char* kNames[] = {"red", "green1", "green2", "blue"};
            while (NextChild(m_reader, "bayerwb")) {
                const CKvString gain = m_reader.GetTagName();
                const auto known = std::find_if(std::begin(kNames), std::end(kNames),
                                                [&](const char* name) { return gain.EqualsNoCase(name); });
                if (known == std::end(kNames)) {
                    SkipModelElement(m_reader);
                    continue;
                }
                double& value = gains[static_cast<std::size_t>(known - std::begin(kNames))];
                value = ReadLeafDouble(m_reader, value);
            }
        } else {
            SkipModelElement(m_reader);
        }
    }
    if (format.IsEmpty())
        Throw(m_reader, "$$$/Errors/IncompleteColorspaceDefinition=Incomplete <colorspace> definition");
    if (layer)
        if (CKvGradingLayer* first = m_timeline->GetColorSpaceGrading(format)->GetLayer(0)) first->ShareData(*layer);
    if (!KvIsDefaultWhiteBalance(gains)) *m_timeline->GetBayerWhiteBalance(format) = gains;
}

void CKvTimeline::CReader::ReadTrack() {
    CKvTimeline& t = *m_timeline;
    SKvTrackReadContext context{*t.m_reelTable, m_context.reelReuse, m_context.sound, m_context.compatibility};
    context.sound.projectFolder = m_projectFolder;
    context.sound.sources = &t.m_soundSources->sources;
    std::unique_ptr<CKvError> error;
    std::unique_ptr<CKvTrack> track = KvReadTrackXml(m_reader, error, m_context.frameRate, context);
    if (error) m_report.AddChild(std::move(error));
    if (track) t.AddTrack(std::move(track));
}

void CKvTimeline::CReader::ReadPlayhead() {
    const std::size_t depth = m_reader.GetDepth();
    std::unique_ptr<CKvError> error;
    std::unique_ptr<IKvTimelinePlayhead> playhead = KvGetPlayheadFactory().ReadXml(m_reader, error);
    if (error) m_report.AddChild(std::move(error));
    if (!playhead) {
        (void)m_reader.SkipToDepth(depth - 1);  // the timeline goes on after the failed element
        return;
    }
    // The first playhead read replaces the one the timeline was made with.
    if (!m_playheadRead) m_timeline->m_playheads.clear();
    m_playheadRead = true;
    m_timeline->AddPlayhead(std::move(playhead));
}

// The global grading of command-line compositions: a grading over the whole picture, kept as a grading track.
void CKvTimeline::CReader::ReadGlobalGrading() {
    const std::size_t depth = m_reader.GetDepth();
    std::unique_ptr<CKvError> error;
    SKvGradingElement element;
    if (!KvReadGradingElement(
            m_reader, element, error,
            "$$$/Errors/DuplicateMaskTagInAShotDefinition=Duplicate <mask> tag in a shot definition")) {
        m_report.AddChild(std::move(error));
        (void)m_reader.SkipToDepth(depth - 1);
        return;
    }
    if (element.grading->HasKeyframes()) m_globalGrading = std::move(element);
}

void CKvTimeline::CReader::AddGlobalGrading() {
    if (!m_globalGrading.grading) return;
    CKvTimeline& t = *m_timeline;
    const std::int32_t start = t.m_pictureStart;
    const std::int32_t duration = std::max(t.m_pictureEnd - t.m_pictureStart, 1);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Grading);
    track->InsertClip(start,
                      std::make_unique<CKvGradingClip>(start, duration, m_globalGrading.grading, m_globalGrading.mask));
    t.AddTrack(std::move(track));
}

void CKvTimeline::CReader::ReadLayer() {
    auto shots = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    auto gradings = std::make_unique<CKvTrack>(EKvClipKind::Grading);
    // The tracks belong to the timeline while they fill, so that the shots register their reels in its table.
    shots->SetTimeline(m_timeline.get());
    gradings->SetTimeline(m_timeline.get());
    while (NextChild(m_reader, "layer")) {
        const CKvString tag = m_reader.GetTagName();
        if (tag.EqualsNoCase("sequence")) {
            ReadLayerEntry(*shots, *gradings);
            if (m_failed) return;
        } else {
            m_report.AddChild(UnexpectedTag(m_reader, tag));
            SkipModelElement(m_reader);
        }
    }
    if (shots->GetClipCount() == 0) return;
    CKvTimeline& t = *m_timeline;
    const bool hadTracks = !t.m_tracks.empty();
    if (gradings->GetClipCount() > 0) {
        if (hadTracks) t.AddTrack(std::make_unique<CKvTrack>(EKvClipKind::GroupBegin));
        t.AddTrack(std::move(shots));
        t.AddTrack(std::move(gradings));
        if (hadTracks) t.AddTrack(std::make_unique<CKvTrack>(EKvClipKind::GroupEnd));
    } else {
        t.AddTrack(std::move(shots));
    }
}

void CKvTimeline::CReader::ReadLayerEntry(CKvTrack& shots, CKvTrack& gradings) {
    const auto leafValue = [&](const CKvString& tag) {
        // A value, not a nested element: the next tag must be the element's own end tag.
        const CKvString value = m_reader.GetValue();
        if (!m_reader.NextElement()) {
            if (m_reader.IsAtEnd()) Throw(m_reader, Tr(kTruncated) + " </" + tag + ">");
            Throw(m_reader, Tr("$$$/Errors/UnexpectedSubhierarchyUsing=Unexpected subhierarchy using") + " <" +
                                m_reader.GetTagName() + ">");
        }
        return value;
    };
    CKvString name;
    bool named = false;
    std::int32_t startFrame = 0;
    std::int32_t endFrame = kKvUnlimitedFrames;
    CKvString preset;
    std::vector<std::unique_ptr<CKvGradingLayer>> layers;
    bool hadPreset = false;
    while (NextChild(m_reader, "sequence")) {
        const CKvString tag = m_reader.GetTagName();
        if (tag.EqualsNoCase("name")) {
            if (named)
                Throw(m_reader,
                      "$$$/Errors/UnexpectedSecondNameEntryInSequenceSpecification=Unexpected second <name> "
                      "entry in sequence specification");
            named = true;
            name = leafValue(tag);
            name.Trim("\n\t \r");
            if (name.IsEmpty())
                Throw(m_reader, "$$$/Errors/EmptyFilenameSpecifiedInName=Empty file name specified in <name>");
        } else if (tag.EqualsNoCase("startframe") || tag.EqualsNoCase("endframe")) {
            std::int32_t& frame = tag.EqualsNoCase("startframe") ? startFrame : endFrame;
            std::int32_t value = 0;
            if (leafValue(tag).ToInt(value, INT32_MIN, INT32_MAX)) frame = value;
        } else if (tag.EqualsNoCase("gradingpreset")) {
            hadPreset = true;
            while (NextChild(m_reader, "gradingpreset")) {
                if (m_reader.GetTagName().EqualsNoCase("name"))
                    preset = ReadLeafText(m_reader);
                else
                    SkipModelElement(m_reader);
            }
        } else if (tag.EqualsNoCase("shader")) {
            std::unique_ptr<CKvError> error;
            std::unique_ptr<CKvGradingLayer> layer = CKvGradingLayer::ReadXml(m_reader, error);
            if (!layer) {
                m_report.AddChild(std::move(error));
                m_failed = true;
                return;
            }
            if (!layer->GetShaderId().IsEmpty()) layers.push_back(std::move(layer));
        } else {
            m_report.AddChild(UnexpectedTag(m_reader, tag));
            SkipModelElement(m_reader);
        }
    }
    if (!named)
        Throw(m_reader,
              "$$$/Errors/EncounteredALayerTagWithoutANameTag=Encountered a <layer> tag without a <name> tag.");
    name.ReplaceNumberFormats();
    name.NormalizePath();
    CKvTimelineReel* reel = m_timeline->m_reelTable->OpenMovie(name, true);
    if (!reel) {
        CKvString message = Tr("$$$/Errors/TheSequenceCouldNotBeLoade=The sequence %s could not be loaded.");
        message.Replace("%s", name);
        Throw(m_reader, message);
    }
    // The older element gives the out frame itself, not one past it.
    const std::int32_t position = shots.GetClipCount() > 0 ? shots.GetEndFrame() : 0;
    CKvClip* shot = shots.InsertClip(
        position, std::make_unique<CKvShotClip>(position, m_context.frameRate, CKvRef<CKvTimelineReel>::Retain(reel),
                                                startFrame, endFrame, -1));
    if (!hadPreset && layers.empty()) return;
    auto grading = MakeRef<CKvGrading>();
    for (auto& layer : layers) grading->AddLayer(std::move(layer));
    auto keyframed = MakeRef<CKvKeyframedGrading>(grading);
    keyframed->SetName(preset);
    gradings.InsertClip(shot->GetPosition(),
                        std::make_unique<CKvGradingClip>(shot->GetPosition(), shot->GetDuration(), keyframed, nullptr));
}

void CKvTimeline::CReader::MoveSoundTracksDown() {
    auto& tracks = m_timeline->m_tracks;
    std::size_t bottom = 0;  // the run of sound tracks at the bottom
    while (bottom < tracks.size() && tracks[bottom]->GetKind() == EKvClipKind::Sound) ++bottom;
    for (std::size_t i = tracks.size(); i-- > bottom + 1;) {
        if (tracks[i]->GetKind() != EKvClipKind::Sound) continue;
        std::unique_ptr<CKvTrack> sound = std::move(tracks[i]);
        tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(i));
        tracks.insert(tracks.begin() + static_cast<std::ptrdiff_t>(bottom), std::move(sound));
        ++bottom;
        ++i;  // the track that moved into this index is looked at next
    }
}

void CKvTimeline::CReader::Finish() {
    CKvTimeline& t = *m_timeline;
    MoveSoundTracksDown();
    AddGlobalGrading();
    if (m_alternateTimeBase == m_primaryTimeBase) m_alternateTimeBase = 0;
    t.m_reelTable->SetTimeCodeScanMode(static_cast<ETimeBase>(m_primaryTimeBase));
    t.m_reelTable->SetSecondaryTimeCodeScanMode(static_cast<ETimeBase>(m_alternateTimeBase));
    if (m_versions) t.m_reelTable->EnableVersions(true);
    t.m_compositing = m_compositing;
    t.m_stereo = m_stereo;  // replaces what eye-specific tracks raised while they were added
    t.m_thumbnails = m_thumbnails;
    t.m_reelTable->SetAssetList(nullptr);
    t.RefreshPlayheads();
}

std::unique_ptr<CKvTimeline> CKvTimeline::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error,
                                                  const SKvTimelineReadContext& context) {
    error = std::make_unique<CKvError>(Tr("$$$/Errors/PArsingCompositionFile=Parsing Composition File"),
                                       reader.GetPath(), 0, 0, EKvSeverity::Error);
    const CKvErrorGuard guard(error);
    CKvError& report = *error;
    std::unique_ptr<CKvTimeline> timeline;
    const std::size_t depth = reader.GetDepth();  // the timeline's start tag stands read
    // A timeline that gives up is passed over to its end tag, so that the composition's other timelines read.
    const auto passOver = [&] { (void)reader.SkipToDepth(depth - 1); };
    try {
        if (NextChild(reader, "timeline")) {
            timeline = CReader(reader, context, report).Read();
            if (!timeline) passOver();
        }
    } catch (const CKvXMLParseError& parseError) {
        report.AddChild(std::make_unique<CKvError>(parseError.GetMessage(), reader.GetPath(), parseError.GetLine(),
                                                   parseError.GetColumn(), EKvSeverity::Error));
        timeline.reset();
        passOver();
    } catch (const std::exception&) {
        report.AddChild(
            std::make_unique<CKvError>(Tr(kGeneralFatal), reader.GetPath(), static_cast<std::int32_t>(reader.GetLine()),
                                       static_cast<std::int32_t>(reader.GetColumn()), EKvSeverity::Internal));
        timeline.reset();
        passOver();
    }
    return timeline;
}

void CKvTimeline::WriteXml(CKvString& out, std::uint32_t indent) const {
    const std::uint32_t in = indent + 2;
    AppendOpenTag(out, indent, "timeline");
    if (!m_tracks.empty()) out += XMLElementLine(in, "origin", m_origin);
    out += XMLElementLine(in, "title", m_title);
    out += XMLElementLine(in, "comment", m_comment);
    const CKvString& project = CKvEnvironment::Instance().GetProjectPath();
    if (!project.IsEmpty() && project != "\\" && project != "/") out += XMLElementLine(in, "projectpath", project);
    out += XMLElementLine(in, "enableversions", m_reelTable->AreVersionsEnabled());
    out += XMLElementLine(in, "task", m_task);
    out += XMLElementLine(in, "version", m_version);
    out += XMLElementLine(in, "versionmode", m_versionMode);
    out += XMLElementLine(in, "locked", m_locked);
    out += XMLElementLine(in, "stereo", m_stereo);
    out += XMLElementLine(in, "compositing", m_compositing);
    out += XMLElementLine(in, "grading", m_grading);
    out += XMLElementLine(in, "defaulttimebase", static_cast<std::uint32_t>(m_reelTable->GetTimeCodeScanMode()));
    out += XMLElementLine(in, "alternatetimebase",
                          static_cast<std::uint32_t>(m_reelTable->GetSecondaryTimeCodeScanMode()));
    out += XMLElementLine(in, "thumbnails", m_thumbnails);
    if (m_guiHeight != kKvUnlimitedFrames) out += XMLElementLine(in, "guiheight", m_guiHeight);
    if (m_properties->GetCount() > 0) {
        AppendOpenTag(out, in, "properties");
        m_properties->WriteXml(out, in + 2);
        AppendCloseTag(out, in, "properties");
    }
    for (const auto& entry : m_formats) {
        const CKvGrading& grading = *entry.value->colorSpace;
        const std::array<double, 4>* gains = entry.value->whiteBalance.get();
        const bool neutral = grading.IsNeutral(true);
        const bool balanced = !gains || KvIsDefaultWhiteBalance(*gains);
        if (neutral && balanced) continue;
        AppendOpenTag(out, in, "colorspace");
        out += XMLElementLine(in + 2, "fileformat", entry.key);
        if (!neutral)
            if (const CKvGradingLayer* layer = grading.FindLayer(0)) layer->WriteXml(out, in + 2);
        if (!balanced) {
            AppendOpenTag(out, in + 2, "bayerwb");
            static constexpr const char* kNames[] = {"red", "green1", "green2", "blue"};
            for (std::size_t i = 0; i < 4; ++i) out += XMLElementLine(in + 4, kNames[i], ModelDoubleText((*gains)[i]));
            AppendCloseTag(out, in + 2, "bayerwb");
        }
        AppendCloseTag(out, in, "colorspace");
    }
    CKvString calibration;
    for (const CKvString& entry : m_calibration) {
        if (!calibration.IsEmpty()) calibration += "|";
        calibration += entry;
    }
    out += XMLElementLine(in, "calibration", calibration);
    for (const auto& track : m_tracks) KvWriteTrackXml(*track, out, in);
    for (const auto& playhead : m_playheads) playhead->WriteXml(out, in);
    AppendCloseTag(out, indent, "timeline");
}
