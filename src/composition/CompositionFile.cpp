// The composition file: the declaration, the root element, the "general" section and the order of the sections.
// The assets, timelines (with their playheads) and screen layouts write and read themselves.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "composition/Composition.h"
#include "composition/CompositionPlayer.h"
#include "composition/CompositionText.h"
#include "composition/PlaceholderSound.h"
#include "composition/Playhead.h"
#include "composition/ScreenLayout.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/XMLElementLine.h"
#include "core/XMLReader.h"
#include "core/settings/ObservableSettings.h"
#include "media/assets/AssetList.h"
#include "timeline/Timeline.h"

namespace {

constexpr std::uint32_t kFileVersion = 5;
constexpr const char kGeneralFatal[] =
    "$$$/Errors/GeneralFatalErrorWhileParsingCompositionFile=General fatal error while parsing composition file";
constexpr double kMinimumSecondsShown = 0.999999999;

/// An unsigned value of the file: the whole text, 0 to 4294967295. A minus sign is refused rather than wrapped
/// round, so "-1" is no master playhead 4294967295.
bool ToUnsigned(const CKvString& text, std::uint32_t& out) {
    CKvString trimmed = text;
    trimmed.Trim(CKvString(" \t\r\n\v\f"));
    return !trimmed.StartsWith("-") && text.ToUInt(out);
}

/// A double as the file writes it: 15 decimals, trailing zeros and point removed.
CKvString DoubleLine(std::uint32_t indent, const char* tag, double value) {
    return XMLElementLine(indent, CKvString(tag), value, 15, false);
}

}  // namespace

CKvString KvRateText(double rate, bool dropFrame) {
    CKvString text = CKvString::FromDouble(rate, 3, false, true);
    if (dropFrame) text += CKvString(" ") + Tr("$$$/Errors/DropFrame=drop frame");
    return text;
}

std::vector<const CKvPlayhead*> CKvComposition::DocumentPlayheads(std::int32_t timelineIndex) const {
    std::vector<const CKvPlayhead*> playheads;
    for (std::int32_t t = 0; t < GetTimelineCount(); ++t) {
        if (timelineIndex >= 0 && t != timelineIndex) continue;
        const CKvTimeline& timeline = *m_timelines[static_cast<std::size_t>(t)];
        for (std::int32_t p = 0; p < timeline.GetPlayheadCount(); ++p)
            playheads.push_back(dynamic_cast<const CKvPlayhead*>(timeline.GetPlayhead(p)));
    }
    return playheads;
}

void CKvComposition::Save(CKvString& text, std::int32_t timelineIndex, const SKvPlayerRates* rates,
                          const SKvPlayerLayouts* layouts) const {
    CKvMutexLock lock(m_player ? &m_player->GetPositionMutex() : nullptr);
    std::optional<SKvPlayerRates> player;
    if (m_player)
        player = SKvPlayerRates{m_player->GetBaseFrameRate(), m_player->IsDropFrame(), m_player->GetCurrentFrame()};
    else if (rates)
        player = *rates;
    const bool whole = timelineIndex < 0 || GetTimeline(timelineIndex) == nullptr;
    if (whole) timelineIndex = -1;

    // The file numbers playheads in document order (each timeline's in its list), which is the order the reader
    // lists them in; the composition's own list may have another order after playheads were added or moved.
    const std::vector<const CKvPlayhead*> written = DocumentPlayheads(timelineIndex);
    auto fileNumber = [&](std::int32_t index) -> std::int32_t {
        const CKvPlayhead* playhead = GetPlayhead(index);
        const auto found = std::find(written.begin(), written.end(), playhead);
        return playhead && found != written.end() ? static_cast<std::int32_t>(found - written.begin()) : -1;
    };

    text += "<?xml version=\"1.0\" ?>\n\n<KorvexComposition>\n\n";
    text += "  <general>\n";
    text += XMLElementLine(4, CKvString("version"), kFileVersion);
    text += DoubleLine(4, "basefps", player ? player->baseRate : m_frameRate);
    text += XMLElementLine(4, CKvString("dropframe"), player ? player->dropFrame : false);
    if (m_inPoint != kNone) text += XMLElementLine(4, CKvString("inpoint"), m_inPoint);
    if (m_outPoint != kNone) text += XMLElementLine(4, CKvString("outpoint"), m_outPoint);
    if (whole || GetTimelineCount() == 1) {
        if (const std::int32_t master = fileNumber(IndexOfPlayhead(m_current)); master >= 0)
            text += XMLElementLine(4, CKvString("masterplayhead"), static_cast<std::uint32_t>(master));
        if (player) text += XMLElementLine(4, CKvString("mastertime"), player->position);
        std::uint32_t view = m_currentView;
        if (view >= ViewFirstPlayhead) {
            const std::int32_t number = fileNumber(static_cast<std::int32_t>(view - ViewFirstPlayhead));
            view = number >= 0 ? ViewFirstPlayhead + static_cast<std::uint32_t>(number) : ViewAll;
        }
        text += XMLElementLine(4, CKvString("currentview"), view);
        text += DoubleLine(4, "playheadviewzoom", m_playheadViewZoom);
        for (const SKvCompositionView& record : m_views) {
            text += "    <view>\n";
            text += DoubleLine(6, "firstvisibleframe", record.firstVisibleFrame);
            text += DoubleLine(6, "secondsshown", record.secondsShown);
            text += "    </view>\n";
        }
        if (m_player) {
            m_player->GetCurrentLayout().WriteXml(text, 4, fileNumber);
            m_player->GetAlternateLayout().WriteXml(text, 4, fileNumber);
        } else if (layouts) {
            layouts->current.WriteXml(text, 4, fileNumber);
            layouts->alternate.WriteXml(text, 4, fileNumber);
        }
    }
    text += "  </general>\n\n";

    CKvAssetList assets;
    for (std::int32_t t = 0; t < GetTimelineCount(); ++t)
        if (whole || t == timelineIndex)
            m_timelines[static_cast<std::size_t>(t)]->GetReelTable()->CollectAssets(assets);
    assets.WriteXml(text, 2);
    text += "\n";
    for (std::int32_t t = 0; t < GetTimelineCount(); ++t)
        if (whole || t == timelineIndex) m_timelines[static_cast<std::size_t>(t)]->WriteXml(text, 2);
    text += "</KorvexComposition>\n\n";
}

/// One reading of a composition document: what the "general" section says, the timelines read so far, and the
/// report that collects the problems.
class CKvComposition::CReader {
public:
    struct General {
        std::uint32_t version = 0;
        bool versionGiven = false;
        double baseRate = 24.0;
        bool baseRateGiven = false;
        bool dropFrame = false;
        bool dropFrameGiven = false;
        std::int32_t inPoint = kNone;
        bool inPointGiven = false;
        std::int32_t outPoint = kNone;
        bool outPointGiven = false;
        std::uint32_t masterPlayhead = 0;
        bool masterPlayheadGiven = false;
        std::int32_t masterTime = 0;
        bool masterTimeGiven = false;
        std::uint32_t currentView = ViewAll;
        double zoom = 1.0;
        std::vector<SKvCompositionView> views;
        std::unique_ptr<CKvScreenLayout> currentLayout;
        std::unique_ptr<CKvScreenLayout> alternateLayout;
    };

    /// Thrown for a problem that ends the reading; the entry is already in the report.
    struct Fatal {};

    CReader(const SKvCompositionReadOptions& options, CKvXMLReader& reader) : m_options(options), m_reader(reader) {}

    General general;
    std::vector<std::unique_ptr<CKvTimeline>> timelines;
    std::unique_ptr<CKvError> report;  // the parent entry

    void AddMessage(const CKvString& message, EKvSeverity severity) {
        report->AddChild(std::make_unique<CKvError>(message, m_options.sourceName,
                                                    static_cast<std::int32_t>(m_reader.GetLine()),
                                                    static_cast<std::int32_t>(m_reader.GetColumn()), severity));
    }
    [[noreturn]] void Fail(const char* literal) {
        AddMessage(Tr(literal), EKvSeverity::Error);
        throw Fatal{};
    }
    void Warn(const char* literal) { AddMessage(Tr(literal), EKvSeverity::Warning); }
    void UnexpectedTag() {
        CKvString message = Tr("$$$/Errors/UnexpectedTagEncountered=Unexpected tag <%s> encountered.");
        message.Replace(CKvString("%s"), m_reader.GetTagName());
        AddMessage(message, EKvSeverity::Warning);
    }

    /// The value of the leaf just opened, its end tag consumed.
    CKvString Leaf() {
        CKvString value = m_reader.Text();
        Skip();
        return value;
    }
    /// Consumes the element just opened with its content.
    void Skip() {
        if (!m_reader.SkipElement()) Fail(kGeneralFatal);
    }

    void ReadTopLevel();
    void ReadGeneral();

private:
    void ReadTimeline(bool olderName);
    void ReadView(double& firstVisibleFrame, double& secondsShown);
    void ReadDouble(double& target, const char* warning);
    static void KeepView(std::vector<SKvCompositionView>& views, double first, double seconds, bool atFront) {
        if (first == DBL_MAX || seconds < kMinimumSecondsShown) return;
        views.insert(atFront ? views.begin() : views.end(), SKvCompositionView{first, seconds});
    }

    const SKvCompositionReadOptions& m_options;
    CKvXMLReader& m_reader;
    CKvAssetList m_assets;
    bool m_generalRead = false;
};

void CKvComposition::CReader::ReadDouble(double& target, const char* warning) {
    double value = 0;
    if (Leaf().ToDouble(value) && std::isfinite(value))
        target = value;
    else
        Warn(warning);
}

void CKvComposition::CReader::ReadView(double& firstVisibleFrame, double& secondsShown) {
    const CKvString tag = m_reader.GetTagName();
    if (tag.EqualsNoCase("firstvisibleframe"))
        ReadDouble(
            firstVisibleFrame,
            "$$$/Errors/ExpectedRealNumberForFirstvisibleframeTag=Expected real number for <firstvisibleframe> tag.");
    else
        ReadDouble(secondsShown,
                   "$$$/Errors/ExpectedRealNumberForSecondshownTag=Expected real number for <secondshown> tag.");
}

void CKvComposition::CReader::ReadGeneral() {
    General& g = general;
    double singleFirst = DBL_MAX;
    double singleSeconds = -1;
    while (!m_reader.NextElement()) {
        if (m_reader.IsAtEnd()) Fail(kGeneralFatal);
        const CKvString tag = m_reader.GetTagName();
        if (tag.EqualsNoCase("version")) {
            if (g.versionGiven) Fail("$$$/Errors/UnexpectedDuplicateVersionTag=Unexpected duplicate <version> tag.");
            std::uint32_t version = 0;
            if (!ToUnsigned(Leaf(), version))
                Fail("$$$/Errors/UnexpectedNumberForVersionTag=Expected number for <version> tag.");
            if (version < 2)
                Fail(
                    "$$$/Errors/ExpectedVersionNumberMoreThan1ForVersionTag=Expected version number > 1 for <version> "
                    "tag.");
            g.version = version;
            g.versionGiven = true;
        } else if (tag.EqualsNoCase("basefps")) {
            if (g.baseRateGiven) Fail("$$$/Errors/UnexpectedDuplicateBasefpsTag=Unexpected duplicate <basefps> tag.");
            double rate = 0;
            if (!Leaf().ToDouble(rate, 0.0001) || !std::isfinite(rate))
                Fail("$$$/Errors/ExpectedNumberMoreThan0ForBasefpsTag=Expected number > 0 for <basefps> tag.");
            g.baseRate = rate;
            g.baseRateGiven = true;
        } else if (tag.EqualsNoCase("dropframe")) {
            if (g.dropFrameGiven)
                Fail("$$$/Errors/UnexpectedDuplicateDropframeTag=Unexpected duplicate <dropframe> tag.");
            if (!Leaf().ToBool(g.dropFrame))
                Fail("$$$/Errors/Expected0Or1ForDropframeTag=Expected 0 or 1 for <dropframe> tag.");
            g.dropFrameGiven = true;
        } else if (tag.EqualsNoCase("inpoint")) {
            if (g.inPointGiven) Fail("$$$/Errors/UnexpectedDuplicateInpointTag=Unexpected duplicate <inpoint> tag.");
            if (Leaf().ToInt(g.inPoint))
                g.inPointGiven = true;
            else
                Warn("$$$/Errors/ExpectedWholeNumberForInpointTag=Expected whole number for <inpoint> tag.");
        } else if (tag.EqualsNoCase("outpoint")) {
            if (g.outPointGiven) Fail("$$$/Errors/UnexpectedDuplicateOutpointTag=Unexpected duplicate <outpoint> tag.");
            if (Leaf().ToInt(g.outPoint))
                g.outPointGiven = true;
            else
                Warn("$$$/Errors/ExpectedWholeNumberForOutpointTag=Expected whole number for <outpoint> tag.");
        } else if (tag.EqualsNoCase("masterplayhead")) {
            if (g.masterPlayheadGiven)
                Fail("$$$/Errors/UnexpectedDuplicateMasterplayheadTag=Unexpected duplicate <masterplayhead> tag.");
            if (!ToUnsigned(Leaf(), g.masterPlayhead))
                Fail(
                    "$$$/Errors/ExpectedWholeNumberForMasterplayheadTag=Expected whole number >= 0 for "
                    "<masterplayhead> tag.");
            g.masterPlayheadGiven = true;
        } else if (tag.EqualsNoCase("mastertime")) {
            if (g.masterTimeGiven)
                Fail("$$$/Errors/UnexpectedDuplicateMastertimeTag=Unexpected duplicate <mastertime> tag.");
            if (Leaf().ToInt(g.masterTime))
                g.masterTimeGiven = true;
            else
                Warn("$$$/Errors/ExpectedWholeNumberForMastertimeTag=Expected whole number for <mastertime> tag.");
        } else if (tag.EqualsNoCase("currentview")) {
            if (!ToUnsigned(Leaf(), g.currentView))
                Warn(
                    "$$$/Errors/ExpectedWholeNumberForCurrentviewTag=Expected whole number >= 0 for <currentview> "
                    "tag.");
        } else if (tag.EqualsNoCase("playheadviewzoom")) {
            ReadDouble(
                g.zoom,
                "$$$/Errors/ExpectedRealNumberForPlayheadviewzoomTag=Expected real number for <playheadviewzoom> tag.");
        } else if (tag.EqualsNoCase("view")) {
            double first = DBL_MAX;
            double seconds = -1;
            while (!m_reader.NextElement()) {
                if (m_reader.IsAtEnd()) Fail(kGeneralFatal);
                const CKvString child = m_reader.GetTagName();
                if (child.EqualsNoCase("firstvisibleframe") || child.EqualsNoCase("secondsshown")) {
                    ReadView(first, seconds);
                } else {
                    UnexpectedTag();
                    Skip();
                }
            }
            KeepView(g.views, first, seconds, false);
        } else if (tag.EqualsNoCase("firstvisibleframe") || tag.EqualsNoCase("secondsshown")) {
            ReadView(singleFirst, singleSeconds);
        } else if (tag.EqualsNoCase("screenlayout")) {
            std::unique_ptr<CKvScreenLayout> layout = CKvScreenLayout::ReadXml(m_reader);
            if (!layout) {
                Warn("$$$/Errors/ErrorInScreenlayoutSection=Error in <screenlayout> section.");
                if (m_reader.IsAtEnd()) throw Fatal{};
            } else if (!g.currentLayout) {
                g.currentLayout = std::move(layout);
            } else {
                g.alternateLayout = std::move(layout);
            }
        } else {
            UnexpectedTag();
            Skip();
        }
    }
    KeepView(g.views, singleFirst, singleSeconds, true);
}

void CKvComposition::CReader::ReadTimeline(bool olderName) {
    SKvTimelineReadContext context;
    context.frameRate = general.baseRate;
    context.compatibility =
        general.versionGiven
            ? KvCompatibilityModeForVersion(static_cast<std::int32_t>(std::min<std::uint32_t>(general.version, 1000)))
            : EKvCompatibilityMode::Current;
    context.reelReuse = m_options.reelReuse;
    static CKvPlaceholderSoundOpener placeholders;  // keeps the sound clips when no files can be opened
    context.sound.opener = m_options.soundOpener ? m_options.soundOpener : &placeholders;
    context.sound.projectFolder = m_options.projectFolder;
    context.sound.byGuid = m_options.soundReuse;
    context.assets = &m_assets;
    std::unique_ptr<CKvError> timelineReport;
    std::unique_ptr<CKvTimeline> timeline = CKvTimeline::ReadXml(m_reader, timelineReport, context);
    if (timeline) timelines.push_back(std::move(timeline));
    if (timelineReport) {
        report->AddChild(std::move(timelineReport));
        // The older element's problems, even warnings, end the reading.
        if (olderName) throw Fatal{};
    }
}

void CKvComposition::CReader::ReadTopLevel() {
    // The reader stands on the first top-level start tag; an end tag (the root's) or the end of the document
    // ends the loop.
    bool endTag = false;
    while (!endTag && !m_reader.IsAtEnd()) {
        const CKvString tag = m_reader.GetTagName();
        if (tag.EqualsNoCase("general")) {
            if (m_generalRead) Fail("$$$/Errors/UnexpectedDuplicateGeneralTag=Unexpected duplicate <general> tag.");
            m_generalRead = true;
            ReadGeneral();
        } else if (tag.EqualsNoCase("timeline") || tag.EqualsNoCase("channel")) {
            ReadTimeline(tag.EqualsNoCase("channel"));
        } else if (tag.EqualsNoCase("assets")) {
            m_assets.ReadXml(m_reader);
        } else if (tag.EqualsNoCase("sound")) {
            Skip();
        } else {
            // An element this reader does not know is passed over whole, so that the sections after it still
            // read (the unknown element's end tag must not end the document).
            UnexpectedTag();
            Skip();
        }
        endTag = m_reader.NextElement();
    }
}

namespace {

std::unique_ptr<CKvError> FileEntry(const char* literal, const CKvString& file, EKvSeverity severity) {
    return std::make_unique<CKvError>(Tr(literal), file, 0, 0, severity);
}

/// Adds `entry` below the report, or makes it the report when there is none.
void AddToReport(std::unique_ptr<CKvError>& report, std::unique_ptr<CKvError> entry) {
    if (report)
        report->AddChild(std::move(entry));
    else
        report = std::move(entry);
}

bool RatesDiffer(double a, double b) {
    return std::fabs(a - b) > 1e-9;
}

}  // namespace

bool CKvComposition::Load(const CKvString& text, bool replace, std::unique_ptr<CKvError>& report,
                          const SKvCompositionReadOptions& options) {
    report.reset();
    // The edit's one-character name (code 1) marks a load among the undo steps.
    CKvCompositionEdit edit(m_player, CKvString("\x01"));
    const bool hadContent = HasContent();

    CKvXMLReader xml;
    if (!xml.Open(text, false)) {
        report = FileEntry("$$$/Errors/UnableToOpenCompositionFile=Unable to open composition file", options.sourceName,
                           EKvSeverity::Error);
        return false;
    }
    CReader reader(options, xml);
    reader.report =
        FileEntry("$$$/Errors/ParsingCompositionFile=Parsing Composition File", options.sourceName, EKvSeverity::Error);
    try {
        bool endTag = xml.NextElement();
        if (!endTag && !xml.IsAtEnd() && xml.GetTagName().EqualsNoCase("KorvexComposition")) {
            endTag = xml.NextElement();
            if (endTag || xml.IsAtEnd()) {
                report = FileEntry("$$$/Errors/CompositionFileContainsNoData=Composition file contains no data",
                                   options.sourceName, EKvSeverity::Error);
                return false;
            }
        }
        if (!endTag) reader.ReadTopLevel();
    } catch (const CKvXMLParseError& parseError) {
        reader.report->AddChild(std::make_unique<CKvError>(parseError.GetMessage(), options.sourceName,
                                                           parseError.GetLine(), parseError.GetColumn(),
                                                           EKvSeverity::Error));
        report = std::move(reader.report);
        return false;
    } catch (const CReader::Fatal&) {
        report = std::move(reader.report);
        return false;
    } catch (const std::exception&) {
        reader.report->AddChild(FileEntry(kGeneralFatal, CKvString(), EKvSeverity::Internal));
        report = std::move(reader.report);
        return false;
    }
    if (reader.report->GetChildCount() > 0) report = std::move(reader.report);
    if (reader.timelines.empty()) {
        AddToReport(report, FileEntry("$$$/Errors/CompositionFileIsValidButEmpty=Composition file is valid but empty "
                                      "(no timeline data)",
                                      CKvString(), EKvSeverity::Warning));
        return false;
    }

    const CReader::General& general = reader.general;
    // A playhead that does not follow the player was written at its absolute frame; here it is bound to a
    // player that stands elsewhere, so its offset counts from the player's frame. Once the player has moved to
    // the file's frame each one is put back on its own, in 64 bits: the steps between may leave the 32-bit range.
    std::vector<std::pair<CKvPlayhead*, std::int32_t>> parked;
    if (m_player) {
        const std::int64_t position = m_player->GetCurrentFrame();
        for (const auto& timeline : reader.timelines)
            for (std::int32_t p = 0; p < timeline->GetPlayheadCount(); ++p)
                if (auto* playhead = dynamic_cast<CKvPlayhead*>(timeline->GetPlayhead(p));
                    playhead && !playhead->FollowsPlayer()) {
                    parked.emplace_back(playhead, playhead->GetOffset());
                    playhead->LowerOffset(position);
                }
    }
    const auto settleParked = [&] {
        for (const auto& [playhead, frame] : parked)
            if (!playhead->FollowsPlayer()) {
                playhead->SetOffset(frame);
                playhead->LowerOffset(playhead->GetEnginePosition());
                playhead->Invalidate();
            }
    };

    if (!replace) {
        for (auto& timeline : reader.timelines) AddTimeline(std::move(timeline));
        if (m_player && general.baseRateGiven &&
            (RatesDiffer(general.baseRate, m_player->GetBaseFrameRate()) ||
             general.dropFrame != m_player->IsDropFrame())) {
            if (hadContent) {
                CKvString message =
                    Tr("$$$/Errors/FrameRateOfLoadedCompositingFileDoesNotMatchPart1=Frame "
                       "rate of loaded composition file");
                message += CKvString(" (") + KvRateText(general.baseRate, general.dropFrame) + ") ";
                message +=
                    Tr("$$$/Errors/FrameRateOfLoadedCompositingFileDoesNotMatchPart2=does not match "
                       "the frame rate of the current project");
                message += CKvString(" (") + KvRateText(m_player->GetBaseFrameRate(), m_player->IsDropFrame()) + ").";
                AddToReport(report, std::make_unique<CKvError>(message, EKvSeverity::Warning));
            } else {
                CKvEnvironment::Instance().GetUserSettings().Set(CKvString("Playback.BaseFps"), general.baseRate);
                m_player->SetDropFrame(general.dropFrame);
            }
        }
        settleParked();
        return true;
    }

    m_pending = nullptr;
    SetCurrentPlayhead(nullptr);
    m_playheads.clear();
    m_timelines.clear();
    for (auto& timeline : reader.timelines) AddTimeline(std::move(timeline));
    if (m_player) {
        m_player->SetFrameRate(general.baseRate);
        m_player->SetDropFrame(general.dropFrame);
    }
    SetInPoint(kNone);
    SetOutPoint(kNone);
    if (general.inPointGiven) SetInPoint(general.inPoint);
    if (general.outPointGiven) SetOutPoint(general.outPoint);
    if (general.masterPlayheadGiven) {
        if (CKvPlayhead* master =
                GetPlayhead(static_cast<std::int32_t>(std::min<std::uint32_t>(general.masterPlayhead, INT32_MAX))))
            SetCurrentPlayhead(master);
        else
            AddToReport(report, FileEntry("$$$/Errors/MAsterPHSpecifiedInCompositionFileCouldNotBeSet=Master playhead "
                                          "specified in composition file could not be set (out of range).",
                                          CKvString(), EKvSeverity::Warning));
    }
    if (m_player) SeekTo(general.masterTimeGiven ? general.masterTime : GetEffectiveInPoint());
    m_views = general.views;
    if (m_views.empty()) {
        const double rate = m_player ? m_player->GetBaseFrameRate() : general.baseRate;
        m_views.push_back({static_cast<double>(m_rangeStart), (m_rangeEnd - m_rangeStart) / rate});
    }
    m_frameRate = general.baseRate;
    m_currentView = general.currentView;
    m_playheadViewZoom = general.zoom;
    if (m_player)
        m_player->ReplaceLayouts(std::move(reader.general.currentLayout), std::move(reader.general.alternateLayout));
    settleParked();
    return true;
}
