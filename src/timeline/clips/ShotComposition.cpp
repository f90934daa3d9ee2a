#include <cmath>

#include "grading/ModelXml.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "timeline/clips/TrackTimeline.h"

namespace {

bool StartsWithNoCase(const CKvString& text, const char* prefix) {
    const std::size_t length = std::char_traits<char>::length(prefix);
    return text.GetLength() >= static_cast<int>(length) && text.Left(static_cast<int>(length)).EqualsNoCase(prefix);
}

// "Asset.Src.Override" and the like: the group's name without the ".Override".
bool IsOverrideFlag(const CKvProperty& property) {
    const CKvString& name = property.GetName();
    return StartsWithNoCase(name, "Asset.") && name.GetLength() > 9 && name.Right(9).EqualsNoCase(".Override") &&
           property.GetBool(false);
}

// The group of an "Asset." name: up to the first "." at or after index 8.
CKvString AssetGroup(const CKvString& name) {
    const int dot = name.Find(".", 8);
    return dot < 0 ? name : name.Left(dot);
}

}  // namespace

void CKvShotClip::AddFrameProperties(CKvMetadata& properties, bool rightEye) const {
    properties.Add("Internal.EditUID", CKvString::FromUInt(m_editUid) + (rightEye ? ":R" : ":L"));
    properties.Add("Internal.UseClipBayerWB", m_colorOverride ? "1" : "0");
    if (HasWhiteBalance()) {
        const char* const names[] = {"Internal.Clip.BayerWB.Red", "Internal.Clip.BayerWB.Green1",
                                     "Internal.Clip.BayerWB.Green2", "Internal.Clip.BayerWB.Blue"};
        for (std::size_t i = 0; i < 4; ++i) properties.Add(names[i], ModelDoubleText(m_whiteBalance[i]));
    }
    properties.Add("General.EditNumber", CKvString::FromInt(m_editNumber));
    const IKvTrackTimeline* timeline = GetTimeline();
    properties.Add("TimeLine.Name", timeline ? timeline->GetTitle() : CKvString());

    // The shot's "Asset.<group>.Override" flags let its own values of those groups win over the timeline's.
    const CKvMetadata* timelineProperties = timeline ? timeline->GetMetadata() : nullptr;
    std::vector<CKvString> overrides;
    if (m_metadata->GetCount() > 0)
        m_metadata->ForEach([&](const CKvProperty& property) {
            if (IsOverrideFlag(property))
                overrides.push_back(property.GetName().Left(property.GetName().GetLength() - 9));
        });
    const auto isOverridden = [&](const CKvString& name) {
        if (!StartsWithNoCase(name, "Asset.")) return false;
        const CKvString group = AssetGroup(name);
        for (const CKvString& o : overrides)
            if (o.EqualsNoCase(group.GetText())) return true;
        return false;
    };
    if (!overrides.empty()) {
        if (timelineProperties)
            timelineProperties->ForEach([&](const CKvProperty& property) {
                if (!isOverridden(property.GetName())) properties.Add(property.Clone());
            });
        m_metadata->ForEach([&](const CKvProperty& property) {
            if (!StartsWithNoCase(property.GetName(), "Asset.") || isOverridden(property.GetName()))
                properties.Add(property.Clone());
        });
    } else {
        if (timelineProperties) properties.Merge(*timelineProperties, true);
        properties.Merge(*m_metadata, true, "Asset.", true);
    }
}

void CKvShotClip::BuildCompositionString(CKvString& out, std::int32_t frame, const CKvString& geometry, EMode mode,
                                         bool rightEye, CKvMetadata* properties) {
    const std::int64_t a = std::int64_t{frame} - m_position;
    if (a < 0 || a >= m_duration) {
        out += "?";
        return;
    }
    if (mode != EMode::SourceOnly) m_grading->SetFrame(static_cast<double>(a));
    m_notes->SetCurrentTime(static_cast<double>(a));

    // An asset whose eyes are swapped shows the other eye's picture.
    bool eye = rightEye;
    if (m_reel->GetAsset()->GetSwapEyes()) eye = !eye;
    if (m_rightReel && m_rightReel->GetAsset()->GetSwapEyes()) eye = !eye;
    const CKvTimelineReel& reel = eye && m_rightReel ? *m_rightReel : *m_reel;
    const std::uint32_t mirrorMode = 1u + (m_mirrorH ? 2u : 0u) + (m_mirrorV ? 4u : 0u);
    if (properties) AddFrameProperties(*properties, eye);

    // Read at every frame: the settings may switch it while the shot lives.
    const bool yuvRealtime = GetYuvRealtimeMode() == EKvYuvRealtimeMode::On;
    // The decoder develops a Bayer frame with the white balance that the properties carry: a shot with its own
    // keeps its pictures apart from those of the other shots of the file.
    const std::int64_t whiteBalanceKey = properties && HasWhiteBalance() ? std::int64_t{m_editUid} : -1;
    const auto sourceTerm = [&](CKvString& term, std::int32_t sourceFrame, CKvMetadata* into) {
        (void)reel.BuildSourceTerm(term, sourceFrame, yuvRealtime, eye, geometry, mirrorMode, into, whiteBalanceKey,
                                   m_reel->GetAsset());
    };
    const std::int32_t d = StretchSpan();
    if (!m_stretched) {
        sourceTerm(out, static_cast<std::int32_t>(IsReversed() ? m_sourceIn - a : m_sourceIn + a), properties);
    } else if (m_duration < 2 || std::abs(d) < 2) {
        sourceTerm(out, m_sourceIn, properties);
    } else {
        const double y = double(a) / (m_duration - 1) * d + m_sourceIn;
        const double f = std::floor(y);
        const double r = y - f;
        const auto first = static_cast<std::int32_t>(f);
        if (r < 1e-5) {
            sourceTerm(out, first, properties);
        } else if (r > 0.99999) {
            sourceTerm(out, first + 1, properties);
        } else {
            // Between two source frames: both, blended; the nearer one carries the properties.
            CKvString lower, upper;
            sourceTerm(lower, first, r <= 0.5 ? properties : nullptr);
            sourceTerm(upper, first + 1, r <= 0.5 ? nullptr : properties);
            out += lower;
            if (lower.Compare(upper, EStringCompare::Path) != 0) out += "|" + upper + "|*fade " + ModelDoubleText(r);
        }
    }
    if (mode == EMode::SourceOnly) return;

    if (!m_colorOverride)
        out += "|*formatcs";
    else if (!m_colorSpaceGrading->IsNeutral(true))
        out += "|" + m_colorSpaceGrading->GetOpName();
    if (mode == EMode::Full) {
        const CKvGrading& eyeGrading = eye ? *m_rightGrading : *m_leftGrading;
        if (!eyeGrading.IsNeutral(true)) out += "|" + eyeGrading.GetOpName();
    }
    // The source's own grade, kept with its reel, limited by the reel's mask.
    if (const CKvGrading* reelGrading = GetReelGrading(frame); reelGrading && !reelGrading->IsNeutral()) {
        if (const CKvMask* reelMask = GetReelMask(); reelMask && !reelMask->IsEmptyAt(static_cast<double>(a)))
            out += "|" + reelMask->GetOpName();
        out += "|" + reelGrading->GetOpName();
    }
    const CKvString look = BuildLookTerm(static_cast<double>(a));
    if (!look.IsEmpty()) out += "|" + look;
}
