#include "media/reels/ReelTimeCode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/settings/ObservableSettings.h"
#include "formats/DpxHeader.h"
#include "media/movies/MovieTimeCodes.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelMetadata.h"

namespace {

std::atomic<IKvSettings*> g_reelSettings{nullptr};

[[noreturn]] void ThrowAriError(const char* literal, const char* separator, const CKvString& path) {
    throw CKvError(CKvDictionary::Instance().Translate(literal) + separator + path, path, 0, 0);
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A reel's working rate: the rounded-up rate of a time code, 24 when it has none.
std::int32_t RateOf(const CKvTimeCode& timeCode) {
    return timeCode.HasFps() ? static_cast<std::int32_t>(std::ceil(timeCode.GetFps() - 1e-9)) : 24;
}

bool CountsOnByOne(const std::vector<CKvTimeCode>& list) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i].ToFrames() != list[i - 1].ToFrames() + 1) return false;
    }
    return true;
}

const CKvTimeCode& ZeroTimeCode() {
    static const CKvTimeCode zero;
    return zero;
}

}  // namespace

void SetReelSettings(IKvSettings* settings) {
    g_reelSettings.store(settings);
}

IKvSettings& GetReelSettings() {
    if (IKvSettings* settings = g_reelSettings.load()) return *settings;
    return CKvEnvironment::Instance().GetUserSettings();
}

CKvTimeCode ReadAriTimeCode(const CKvString& path) {
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false))
        ThrowAriError("$$$/Errors/FailedToOpenFile=Failed to open file", ": ", path);
    std::uint8_t header[4096];
    if (file.Size() < sizeof(header))
        ThrowAriError("$$$/Errors/FileIsNotAValidARIFile=File is not a valid ARI file", ": ", path);
    const std::uint64_t read = file.Read(header, sizeof(header));
    if (read < 512)
        ThrowAriError("$$$/Errors/FailedToReadARIHeaderFromFile=Failed to read ARI header from file", " ", path);
    if (LittleEndian32(header) != 0x49525241u || LittleEndian32(header + 4) != 0x78563412u)
        ThrowAriError("$$$/Errors/FileIsNotAAriFile=File is not a ARI file", ": ", path);
    const std::uint32_t version = LittleEndian32(header + 12);
    if (version < 3) {
        // Four BCD bytes: frames, seconds, minutes, hours, which the value with its bytes reversed holds with
        // frames in the top byte and hours in the bottom one.
        const std::uint32_t value = LittleEndian32(header + 68);
        const std::uint32_t reversed =
            (value & 0xFFu) << 24 | (value & 0xFF00u) << 8 | (value >> 8 & 0xFF00u) | value >> 24;
        return CKvTimeCode::FromBcdBytes(reversed, 0.0, false);
    }
    return CKvTimeCode::FromBcd(LittleEndian32(header + 424));
}

void CKvReel::SetMovieTimeCodes(std::vector<CKvTimeCode> timeCodes, std::vector<CKvTimeCode> alternate) {
    CKvMutexLock lock(m_mutex.get());
    m_timeCodes = std::move(timeCodes);
    m_alternateTimeCodes = std::move(alternate);
    if (!m_timeCodes.empty()) {
        m_timeCodeFps = RateOf(m_timeCodes.front());
        m_timeCodesContiguous = CountsOnByOne(m_timeCodes);
    }
    if (!m_alternateTimeCodes.empty()) {
        m_alternateTimeCodeFps = RateOf(m_alternateTimeCodes.front());
        m_alternateTimeCodesContiguous = CountsOnByOne(m_alternateTimeCodes);
    }
    m_timeCodesScanned = true;
}

void CKvReel::ScanTimeCodes() {
    CKvMutexLock lock(m_mutex.get());
    if (!m_hasTimeCodeList || m_timeCodesScanned) {
        m_timeCodesScanned = true;
        return;
    }
    IKvSettings& settings = GetReelSettings();
    if (m_timeCodeScanMode == -1) {
        m_timeCodeScanMode = static_cast<std::int32_t>(
            std::min<std::uint32_t>(settings.GetOrInitUInt("Application.TimeCodeScanMode", 1), 2));
    }
    const int mode = m_timeCodeScanMode;
    const bool cache = settings.GetOrInitBool("Application.CacheTimeCode", true);
    if (m_kind != EMediaKind::Movie && mode != 0) {
        ScanSequenceTimeCodes(mode, cache);
    } else {
        // A movie's time codes come from its own tracks, one per frame.
        m_hasTimeCodeList = false;
        m_entriesByTimeCode.clear();
        if (m_kind == EMediaKind::Movie && mode != 0 && !m_entriesByPath.empty()) {
            std::vector<CKvTimeCode> timeCodes, alternate;
            ReadMovieTimeCodes(m_entriesByPath.front()->GetPath(), mode, timeCodes, alternate);
            if (!timeCodes.empty()) SetMovieTimeCodes(std::move(timeCodes), std::move(alternate));
        }
    }
    m_timeCodesScanned = true;
}

bool CKvReel::ReadEntryTimeCode(CKvReelSequence& entry, bool cache, CKvTimeCode& out) {
    if (cache && LoadFrameTimeCode(&entry, out)) return true;
    const CKvString sequencePath = entry.GetSequencePath();
    try {
        if (sequencePath.EndsWith(".ari", false)) {
            out = ReadAriTimeCode(entry.GetPath());
        } else {
            out = CKvDpxHeader::Read(entry.GetPath()).GetTimeCode();
        }
    } catch (const CKvError&) {
        return false;
    }
    if (m_timeCodeFieldsReversed) {
        out = CKvTimeCode(out.GetFrames(), out.GetSeconds(), out.GetMinutes(), out.GetHours(), out.GetFps(),
                          out.IsDropFrame(), out.IsNegative());
    }
    // The cache holds corrected time codes, as the entries read before a reversal was found are re-cached: a
    // cached value is used as it stands, and the next scan finds no reversal in it.
    if (cache && out.IsValid()) StoreFrameTimeCode(&entry, out);
    return true;
}

void CKvReel::ScanSequenceTimeCodes(int mode, bool cache) {
    if (mode == 1) SortSequences();
    std::int32_t maxFrames = 24;
    std::int32_t maxHours = 24;
    bool detected = false;
    bool rateChanged = false;
    m_timeCodeFieldsReversed = false;
    const std::size_t count = m_entriesByPath.size();
    for (std::size_t i = 0; i < count && m_hasTimeCodeList; ++i) {
        CKvReelSequence& entry = *m_entriesByPath[i];
        const CKvString sequencePath = entry.GetSequencePath();
        if (!sequencePath.EndsWith(".ari", false) && !sequencePath.EndsWith(".dpx", false)) {
            m_hasTimeCodeList = false;
            break;
        }
        if (entry.HasTimeCode()) continue;
        CKvReelSequence* previous = i > 0 ? m_entriesByPath[i - 1].get() : nullptr;
        const bool sameRun = previous && IsSameFilePath(previous->GetSequencePath(), sequencePath);
        if (mode == 1 && m_fpsConfirmed && sameRun) {
            const std::int64_t d = static_cast<std::int64_t>(entry.GetFrameNumber()) - previous->GetFrameNumber();
            if (d > 1) m_timeCodesContiguous = false;
            entry.SetTimeCode(CKvTimeCode::FromFrames(previous->GetTimeCodeFrames() + d, m_timeCodeFps,
                                                      previous->GetTimeCode().IsDropFrame()));
            continue;
        }
        CKvTimeCode read;
        if (!ReadEntryTimeCode(entry, cache, read) || read.IsInvalid()) {
            m_hasTimeCodeList = false;
            break;
        }
        entry.SetTimeCode(read);
        const CKvTimeCode& t = entry.GetTimeCode();
        if (detected) {
            if (static_cast<std::int32_t>(t.GetFrames()) < m_timeCodeFps) {
                if (t.GetFrames() == 0 && sameRun) {
                    // A second boundary inside a run confirms the rate.
                    if (mode == 1) {
                        for (std::size_t j = 0; j < i; ++j) m_entriesByPath[j]->SetFps(m_timeCodeFps);
                        rateChanged = false;
                    }
                    m_fpsConfirmed = true;
                }
                if (!rateChanged) entry.SetFps(m_timeCodeFps);
            } else {
                m_timeCodeFps = static_cast<std::int32_t>(t.GetFrames()) + 1;
                rateChanged = true;
            }
            continue;
        }
        maxFrames = std::max(maxFrames, static_cast<std::int32_t>(t.GetFrames()));
        maxHours = std::max(maxHours, static_cast<std::int32_t>(t.GetHours()));
        if (!sameRun) continue;
        const CKvTimeCode& p = previous->GetTimeCode();
        if (t.GetFrames() == p.GetFrames() && t.GetSeconds() == p.GetSeconds() && t.GetMinutes() == p.GetMinutes() &&
            t.GetHours() != p.GetHours()) {
            // The hours field counts frames: the header stores its fields in reverse order.
            m_timeCodeFieldsReversed = true;
            detected = true;
            for (std::size_t j = 0; j <= i; ++j) {
                CKvReelSequence& earlier = *m_entriesByPath[j];
                earlier.ReverseTimeCodeFields();
                if (cache) StoreFrameTimeCode(&earlier, earlier.GetScannedTimeCode());
            }
            if (maxHours != m_timeCodeFps) {
                m_timeCodeFps = maxHours;
                rateChanged = true;
            }
        } else if (t.GetFrames() != p.GetFrames() && t.GetSeconds() == p.GetSeconds() &&
                   t.GetMinutes() == p.GetMinutes() && t.GetHours() == p.GetHours()) {
            detected = true;
            if (maxFrames != m_timeCodeFps) {
                m_timeCodeFps = maxFrames;
                rateChanged = true;
            }
        }
    }
    if (m_hasTimeCodeList) {
        if (m_entriesByTimeCode.empty()) {
            for (const auto& entry : m_entriesByPath) m_entriesByTimeCode.push_back(entry.get());
        }
        if (rateChanged || !m_fpsConfirmed) {
            for (const auto& entry : m_entriesByPath) entry->SetFps(m_timeCodeFps);
        }
    } else {
        m_entriesByTimeCode.clear();
    }
    SortTimeCodes();
}

void CKvReel::SortTimeCodes() {
    if (m_entriesByTimeCode.empty()) return;
    std::stable_sort(m_entriesByTimeCode.begin(), m_entriesByTimeCode.end(),
                     [](const CKvReelSequence* a, const CKvReelSequence* b) {
                         return a->GetTimeCodeFrames() < b->GetTimeCodeFrames();
                     });
    // Two files of one time code leave no order, wherever they lie: after a gap a lookup would otherwise answer
    // with either of them.
    for (std::size_t i = 1; i < m_entriesByTimeCode.size(); ++i) {
        const std::int64_t previous = m_entriesByTimeCode[i - 1]->GetTimeCodeFrames();
        const std::int64_t current = m_entriesByTimeCode[i]->GetTimeCodeFrames();
        if (current == previous) {
            m_hasTimeCodeList = false;
            break;
        }
        if (current != previous + 1) m_timeCodesContiguous = false;
    }
}

bool CKvReel::HasTimeCode(bool alternate) {
    CKvMutexLock lock(m_mutex.get());
    ScanTimeCodes();
    if (alternate) return !m_alternateTimeCodes.empty();
    return !m_timeCodes.empty() || m_hasTimeCodeList;
}

const CKvTimeCode& CKvReel::GetTimeCode(std::uint32_t index, bool alternate) {
    CKvMutexLock lock(m_mutex.get());
    ScanTimeCodes();
    if (alternate) return index < m_alternateTimeCodes.size() ? m_alternateTimeCodes[index] : ZeroTimeCode();
    if (index < m_entriesByTimeCode.size()) return m_entriesByTimeCode[index]->GetTimeCode();
    return index < m_timeCodes.size() ? m_timeCodes[index] : ZeroTimeCode();
}

const CKvTimeCode& CKvReel::GetFirstTimeCode(bool alternate) {
    CKvMutexLock lock(m_mutex.get());
    ScanTimeCodes();
    if (alternate) return m_alternateTimeCodes.empty() ? ZeroTimeCode() : m_alternateTimeCodes.front();
    if (!m_entriesByTimeCode.empty()) return m_entriesByTimeCode.front()->GetTimeCode();
    return m_timeCodes.empty() ? ZeroTimeCode() : m_timeCodes.front();
}

const CKvTimeCode& CKvReel::GetLastTimeCode(bool alternate) {
    CKvMutexLock lock(m_mutex.get());
    ScanTimeCodes();
    if (alternate) return m_alternateTimeCodes.empty() ? ZeroTimeCode() : m_alternateTimeCodes.back();
    if (!m_entriesByTimeCode.empty()) return m_entriesByTimeCode.back()->GetTimeCode();
    return m_timeCodes.empty() ? ZeroTimeCode() : m_timeCodes.back();
}

CKvReelSequence* CKvReel::GetFrameFileAtTimeCode(const CKvTimeCode& timeCode, bool assumeContiguous, bool first,
                                                 std::uint32_t* index) {
    CKvMutexLock lock(m_mutex.get());
    // The scan comes first (unless the first entry is asked for): it decides whether the reel has a time-code
    // order at all, and a reel that has none answers with its first entry on the first request as on every later
    // one.
    if (!first) ScanTimeCodes();
    if (first || !m_hasTimeCodeList) {
        if (index) *index = 0;
        return GetSequence(0);
    }
    if (m_entriesByTimeCode.empty()) return nullptr;
    SortTimeCodes();
    const auto frames = static_cast<std::int32_t>(timeCode.ToFrames());
    std::int64_t at = -1;
    if (assumeContiguous || m_timeCodesContiguous) {
        at = static_cast<std::int64_t>(frames) - m_entriesByTimeCode.front()->GetTimeCodeFrames();
    } else {
        at = SearchTimeCodes(frames, 0);
    }
    if (index) *index = static_cast<std::uint32_t>(at);
    if (at < 0 || at >= static_cast<std::int64_t>(m_entriesByTimeCode.size())) return nullptr;
    return m_entriesByTimeCode[static_cast<std::size_t>(at)];
}

std::int32_t CKvReel::FindTimeCode(const CKvTimeCode& timeCode, bool alternate) {
    CKvMutexLock lock(m_mutex.get());
    ScanTimeCodes();
    const std::vector<CKvTimeCode>& list = alternate ? m_alternateTimeCodes : m_timeCodes;
    if (list.empty()) return -1;
    const bool contiguous = alternate ? m_alternateTimeCodesContiguous : m_timeCodesContiguous;
    if (contiguous) return static_cast<std::int32_t>(timeCode.ToFrames() - list.front().ToFrames());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].ToFrames() == timeCode.ToFrames()) return static_cast<std::int32_t>(i);
    }
    return -1;
}

bool CKvReel::IsTimeCodeContiguous(bool alternate) {
    CKvMutexLock lock(m_mutex.get());
    ScanTimeCodes();
    return alternate ? m_alternateTimeCodesContiguous : m_timeCodesContiguous;
}

void CKvReel::SetSlate(CKvReelSequence* entry, const CKvTimeCode& slate, std::int32_t atFrame) {
    CKvMutexLock lock(m_mutex.get());
    AssignKeyframes();
    const auto start = static_cast<std::size_t>(entry->GetKeyframeIndex());
    const CKvString sequencePath = entry->GetSequencePath();
    const double fps = slate.HasFps() ? slate.GetFps() : 24.0;
    std::int32_t slateIndex = -1;
    std::vector<CKvReelSequence*> group;
    for (std::size_t i = start; i < m_entriesByPath.size(); ++i) {
        CKvReelSequence* member = m_entriesByPath[i].get();
        if (!IsSameFilePath(member->GetSequencePath(), sequencePath)) break;
        if (i > start && member->IsKeyframe()) break;
        CKvTimeCode base = slate;
        // The offset counts in the slate's own kind of time code: a drop-frame slate labels its frames by the
        // drop-frame rule.
        CKvTimeCode offset = CKvTimeCode::FromFrames(static_cast<std::int64_t>(member->GetFrameNumber()) - atFrame, fps,
                                                     slate.IsDropFrame());
        member->SetRelativeTimeCode(CKvTimeCode::Sum(base, offset));
        if (slateIndex < 0 && member->GetFrameNumber() >= atFrame) slateIndex = static_cast<std::int32_t>(i);
        group.push_back(member);
    }
    for (CKvReelSequence* member : group) member->SetSlateIndex(slateIndex);
    const CKvString key = FrameKey(entry);
    if (CKvProperty* at = SetMetadataValue(entry, key + ".Slate.AtFrame")) at->SetInt(atFrame);
    if (CKvProperty* text = SetMetadataValue(entry, key + ".Slate.TimeCode")) text->SetString(slate.Format(1));
    Invalidate(false);
}

void CKvReel::StoreFrameTimeCode(CKvReelSequence* entry, const CKvTimeCode& timeCode) {
    CKvMutexLock lock(m_mutex.get());
    if (entry->GetKind() != EMediaKind::NumberedStill) return;
    if (CKvProperty* property = SetMetadataValue(entry, FrameKey(entry) + ".TimeCode"))
        property->SetString(timeCode.Format(1));
}

bool CKvReel::LoadFrameTimeCode(CKvReelSequence* entry, CKvTimeCode& out) {
    CKvMutexLock lock(m_mutex.get());
    if (entry->GetKind() != EMediaKind::NumberedStill) return false;
    IKvSettings* node = GetMetadataTree(entry);
    if (!node) return false;
    const CKvString text = node->GetString(FrameKey(entry) + ".TimeCode", "");
    if (text.IsEmpty()) return false;
    out = CKvTimeCode::FromText(text);
    return true;
}
