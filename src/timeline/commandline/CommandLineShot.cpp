#include "timeline/commandline/CommandLineShot.h"

#include <algorithm>

#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "media/assets/ReelTable.h"
#include "timeline/commandline/CommandLineMedia.h"
#include "timeline/commandline/GradingElement.h"

namespace {

const char* const kMirrorValues[4] = {"mirrorh", "mirrorv", "rmirrorh", "rmirrorv"};

// The frame counts of the asset with only the frames present (mode 0) and with the numbered range (mode 1).
void CountFrames(CKvAsset& asset, std::int32_t& present, std::int32_t& range) {
    asset.SetMissingFrameMode(0);
    present = asset.GetFrameCount();
    asset.SetMissingFrameMode(1);
    range = asset.GetFrameCount();
}

// The frame number of the first frame in one numbering; the asset keeps that numbering.
std::int32_t FirstFrameNumber(CKvAsset& asset, ETimeBase base) {
    asset.SetTimeCodeScanMode(base, base);
    asset.SetFollowsTable(false);
    return asset.IndexToFrameNumber(0);
}

}  // namespace

CKvCommandLineShot::CKvCommandLineShot(CKvXMLWriter& writer) : m_writer(writer) {
    const IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    m_defaultMirror = {settings.GetBool("Timeline.FlipLeftEyeByDefault", false),
                       settings.GetBool("Timeline.FlopLeftEyeByDefault", false),
                       settings.GetBool("Timeline.FlipRightEyeByDefault", false),
                       settings.GetBool("Timeline.FlopRightEyeByDefault", false)};
    Reset();
}

void CKvCommandLineShot::Reset() {
    m_sourcePath = CKvString();
    m_rightEyePath = CKvString();
    m_lutPath = CKvString();
    m_firstSequenceNumber = m_firstTimeCodeFrame = 0;
    m_frameCountPresent = m_frameCountRange = 1;
    m_sequenceNumberSpan = 0;
    m_inFrame = 0;
    m_outFrame = kToTheEnd;
    m_frameOffset = 0;
    m_hasSequenceNumbers = m_hasTimeCode = m_rangeIsTimeCode = m_rangeGiven = false;
    m_mirror = m_defaultMirror;
    m_sourceIsStereo = false;
}

void CKvCommandLineShot::SetRange(std::int32_t in, std::int32_t out, bool timeCode) {
    m_inFrame = in;
    m_outFrame = out;
    m_rangeIsTimeCode = timeCode;
    m_rangeGiven = true;
}

void CKvCommandLineShot::ToggleMirror(bool rightEye, bool vertical) {
    const std::size_t index = (vertical ? 1u : 0u) + (rightEye ? 2u : 0u);
    // Without a source the flags being collected are the next shot's, which starts from the new default.
    if (!IsPending()) m_defaultMirror[index] = !m_defaultMirror[index];
    m_mirror[index] = !m_mirror[index];
}

bool CKvCommandLineShot::OpenSource(CKvReelTable& table, const CKvString& path, CKvReel* reel, bool stereo,
                                    IKvCommandLineMedia& media, SOpened& opened) {
    if (path.IsEmpty() == (reel == nullptr)) return false;
    CKvTimelineReel* timelineReel = nullptr;
    if (reel) {
        timelineReel = table.GetReelForSequence(*reel);
    } else {
        CKvString named = path;
        named.ReplaceNumberFormats();
        named.NormalizePath();
        timelineReel = table.OpenMovie(named, true);
    }
    if (!timelineReel) return false;
    CKvTimelineReel* rightReel = nullptr;
    if (stereo) {
        bool partnerIsRight = false;
        if (CKvTimelineReel* partner = table.MatchR3DStereoPair(*timelineReel, partnerIsRight)) {
            rightReel = partnerIsRight ? partner : timelineReel;
            if (!partnerIsRight) timelineReel = partner;
        }
    }
    CKvAsset* asset = timelineReel->MakeAssetUnique();
    CKvAsset* rightAsset = rightReel ? rightReel->MakeAssetUnique() : nullptr;
    // The reel table knows a movie by its path alone; without its length the shot could not be read back.
    for (CKvAsset* eye : {asset, rightAsset}) {
        if (!eye || eye->GetKind() != EAssetKind::VideoFile || eye->GetFrameCount() != CKvAsset::kUnlimited) continue;
        SKvMovieFacts facts;
        CKvString error;
        if (!media.ProbeMovie(eye->GetPath(), facts, error) || facts.frames <= 0) {
            // A file that is there but unreadable says why; one that is not there is simply not found.
            if (FileExists(eye->GetPath(), false)) opened.error = error;
            return false;
        }
        eye->SetLength(facts.frames);
        if (facts.frameRate > 0.0) eye->SetFrameRate(facts.frameRate);
    }
    opened.isMovie = asset->GetKind() == EAssetKind::VideoFile;
    opened.frameRate = asset->GetFrameRate();
    m_rightEyePath = rightAsset ? rightAsset->GetPath() : CKvString();
    m_sourceIsStereo = asset->IsStereo() || !asset->GetStereoSource().IsEmpty();

    m_sourcePath = asset->GetPath();
    m_hasTimeCode = asset->HasTimeCode(0);
    m_hasSequenceNumbers = asset->HasSequenceNumbers();
    m_firstSequenceNumber = 0;
    if (m_hasSequenceNumbers) {
        m_firstSequenceNumber = FirstFrameNumber(*asset, ETimeBase::SequenceNumber);
        asset->SetMissingFrameMode(1);
        m_sequenceNumberSpan = asset->GetFrameCount();
    }
    m_firstTimeCodeFrame = m_firstSequenceNumber;
    if (m_hasTimeCode) m_firstTimeCodeFrame = FirstFrameNumber(*asset, ETimeBase::TimeCode);
    CountFrames(*asset, m_frameCountPresent, m_frameCountRange);
    if (rightAsset) {
        // A pair lasts as long as its longer eye.
        std::int32_t present = 0;
        std::int32_t range = 0;
        CountFrames(*rightAsset, present, range);
        m_frameCountPresent = static_cast<std::int32_t>(
            std::max(static_cast<std::uint32_t>(m_frameCountPresent), static_cast<std::uint32_t>(present)));
        m_frameCountRange = static_cast<std::int32_t>(
            std::max(static_cast<std::uint32_t>(m_frameCountRange), static_cast<std::uint32_t>(range)));
    }
    return true;
}

void CKvCommandLineShot::WriteSourceValues(const CKvString& path, std::uint32_t timeBase) {
    CKvString folder;
    CKvString name;
    if (!path.IsEmpty()) CKvEnvironment::Instance().SplitPathRelativeToProject(path, folder, name);
    m_writer.WriteValue("basefolder", folder);
    m_writer.WriteValue("sequence", name);
    m_writer.WriteValue("timebase", CKvString::FromUInt(timeBase));
    m_writer.WriteValue("missingframemode", m_rangeGiven ? "1" : "0");
    m_writer.WriteValue("offset", CKvString::FromInt(m_frameOffset));
}

void CKvCommandLineShot::Write() {
    std::int64_t count = m_rangeGiven ? m_frameCountRange : m_frameCountPresent;
    std::uint32_t timeBase = 0;
    std::int64_t first = 0;
    if (m_hasTimeCode && m_rangeIsTimeCode) {
        timeBase = 2;
        first = m_firstTimeCodeFrame;
    } else if (m_hasSequenceNumbers) {
        timeBase = 1;
        first = m_firstSequenceNumber;
        // The shot names its frames by their numbers: counting only the frames present would leave the last
        // ones of a sequence with a gap out of it.
        if (!m_rangeGiven) count = std::max<std::int64_t>(count, m_sequenceNumberSpan);
    }
    const std::int64_t last = first + count - 1;
    const auto clamp = [&](std::int64_t frame) { return frame <= first ? first : std::min(frame, last); };
    const std::int64_t in = clamp(m_inFrame);
    const std::int64_t out = clamp(m_outFrame);
    const std::int64_t lo = std::min(in, out);
    const std::int64_t hi = std::max(in, out);

    if (IsPending()) {
        CKvXMLElementScope shot(m_writer, "shot");
        WriteSourceValues(m_sourcePath, timeBase);
        // The eyes' mirroring travels in the stereo block; a mono source shows its left eye's.
        const bool mirrored = m_mirror[0] || m_mirror[1] || m_mirror[2] || m_mirror[3];
        if (!m_rightEyePath.IsEmpty() || m_sourceIsStereo || mirrored) {
            CKvXMLElementScope stereo(m_writer, "stereo");
            for (std::size_t i = 0; i < 4; ++i) m_writer.WriteValue(kMirrorValues[i], m_mirror[i] ? "1" : "0");
        }
        if (!m_rightEyePath.IsEmpty()) {
            CKvXMLElementScope rightEye(m_writer, "righteye");
            WriteSourceValues(m_rightEyePath, timeBase);
        }
        m_writer.WriteValue("timelineposition", CKvString::FromInt(m_timelinePosition));
        m_writer.WriteValue("startframe", CKvString::FromInt64(lo));
        m_writer.WriteValue("endframe", CKvString::FromInt64(hi));
        m_writer.WriteValue("reverse", in > out ? "1" : "0");
        CKvString name = GetFileName(m_sourcePath);
        const int dot = name.ReverseFindChar('.');
        if (dot >= 0) name.Truncate(dot);
        KvWriteGradingElement("grading", name, m_writer, m_lutPath);
    }
    m_timelinePosition =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(m_timelinePosition + hi - lo + 1, INT32_MIN, INT32_MAX));
    Reset();
}
