#include "timeline/edl/Edl.h"

#include <algorithm>
#include <unordered_map>

namespace {

CKvString ReelKey(const CKvString& reel) {
    CKvString key = reel;
    key.ReplaceChar('\\', '/');
    if (key.EndsWith(CKvString("/"))) key.RemoveRight(1);
    key.MakeUpper();
    return key;
}

}  // namespace

EKvEdlTransition ParseEdlTransition(const CKvString& transition) {
    if (transition.EqualsNoCase("C")) return EKvEdlTransition::Cut;
    if (transition.EqualsNoCase("D")) return EKvEdlTransition::Dissolve;
    if (transition.EqualsNoCase("M2")) return EKvEdlTransition::TimeWarp;
    return EKvEdlTransition::Unknown;
}

const char* EdlTransitionName(EKvEdlTransition kind) {
    switch (kind) {
        case EKvEdlTransition::Cut:
            return "Cut";
        case EKvEdlTransition::Dissolve:
            return "Dissolve";
        case EKvEdlTransition::TimeWarp:
            return "TimeWarp";
        default:
            return "Unknown";
    }
}

bool IsSameEdlReel(const CKvString& a, const CKvString& b) {
    return ReelKey(a) == ReelKey(b);
}

CKvEdlEvent::CKvEdlEvent(std::int32_t eventNumber, const CKvString& reel, const CKvString& channel,
                         const CKvString& transition, const CKvString& parameter, const CKvTimeCode& sourceIn,
                         const CKvTimeCode& sourceOut, const CKvTimeCode& recordIn, const CKvTimeCode& recordOut,
                         std::int32_t line)
    : m_sourceIn(sourceIn),
      m_sourceOut(sourceOut),
      m_recordIn(recordIn),
      m_recordOut(recordOut),
      m_reel(reel),
      m_channel(channel),
      m_transition(transition),
      m_parameter(parameter),
      m_eventNumber(eventNumber),
      m_line(line) {}

void CKvEdl::AttachClipName(const CKvString& name, EClipNameKind kind, bool fromSourceFile) {
    if (m_events.empty()) return;
    // The newest event that is no motion line.
    auto target = m_events.rbegin();
    while (target != m_events.rend() && (*target)->GetTransitionKind() == EKvEdlTransition::TimeWarp) ++target;
    if (target == m_events.rend()) return;
    if ((*target)->GetTransitionKind() == EKvEdlTransition::Dissolve) {
        const auto before = std::next(target);
        const bool hasBefore = before != m_events.rend();
        if (kind == EClipNameKind::From) {
            // The outgoing clip of the dissolve.
            if (!hasBefore || (*before)->GetTransitionKind() == EKvEdlTransition::TimeWarp) return;
            target = before;
        } else if (kind == EClipNameKind::Source && hasBefore &&
                   (!(*before)->HasClipName(false) || (fromSourceFile && !(*before)->IsClipNameFromSourceFile()))) {
            if ((*before)->GetTransitionKind() == EKvEdlTransition::TimeWarp) return;
            target = before;
        }
    }
    CKvEdlEvent& event = **target;
    if (!event.HasClipName(false) || (fromSourceFile && !event.IsClipNameFromSourceFile()))
        event.SetClipName(name, fromSourceFile);
}

void CKvEdl::ReplaceReelName(const CKvString& oldName, const CKvString& newName) {
    for (auto event = m_events.rbegin(); event != m_events.rend() && !(*event)->IsReelReplaced(); ++event) {
        (*event)->SetReelReplaced(true);
        if (IsSameEdlReel((*event)->GetReel(), oldName)) (*event)->SetReel(newName);
    }
}

void CKvEdl::DetectUniqueReels() {
    reelsUnique = true;
    std::unordered_map<CKvString, CKvString> clipOfReel;  // by the reel's key
    for (const auto& event : m_events) {
        if (event->GetReel().IsEmpty() || event->GetClipName().IsEmpty()) continue;
        const auto [known, added] = clipOfReel.emplace(ReelKey(event->GetReel()), event->GetClipName());
        if (!added && !IsSameEdlReel(known->second, event->GetClipName())) {
            reelsUnique = false;
            return;
        }
    }
}

void CKvEdl::SetNewestFlipFlop(bool flip, bool flop) {
    if (!m_events.empty()) m_events.back()->SetFlipFlop(flip, flop);
}

void CKvEdl::DetectInclusiveOutPoints(double rate) {
    if (m_events.empty()) return;
    rate = std::max(rate, static_cast<double>(recordFrameLimit));
    const auto takesPart = [](const CKvEdlEvent& event) {
        return event.IsVideo() && event.GetRecordIn().NotEquals(event.GetRecordOut());
    };
    auto anchor = std::find_if(m_events.begin(), m_events.end(), [&](const auto& event) { return takesPart(*event); });
    if (anchor == m_events.end() || std::next(anchor) == m_events.end()) return;
    const auto atRate = [rate](CKvTimeCode timeCode) {
        timeCode.SetFps(rate, false);
        return timeCode.ToFrames();
    };
    std::int64_t previousOut = atRate((*anchor)->GetRecordOut());
    for (auto event = std::next(anchor); event != m_events.end(); ++event) {
        if (!takesPart(**event)) continue;
        const std::int64_t in = atRate((*event)->GetRecordIn());
        if (in == previousOut) {
            inclusiveOutPoints = false;
            return;
        }
        if (in == previousOut + 1) inclusiveOutPoints = true;
        previousOut = atRate((*event)->GetRecordOut());
    }
}
