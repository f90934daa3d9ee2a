// The render qualities of playing and pausing, the RAM cache's budget and the playback settings.

#include <algorithm>
#include <cmath>

#include "composition/Composition.h"
#include "core/Logger.h"
#include "core/MemoryManager.h"
#include "core/SystemInfo.h"
#include "core/settings/SettingsInterface.h"
#include "imaging/RenderQuality.h"
#include "playback/PlaybackEngine.h"

namespace {

std::unique_ptr<CKvRenderQuality> QualityFromSettings(const IKvSettings& settings, const char* resolutionKey,
                                                      const char* resolution, const char* depthKey, const char* depth,
                                                      bool downsample) {
    CKvString text = settings.GetString(CKvString(resolutionKey), CKvString(resolution));
    text += ",";
    text += settings.GetString(CKvString(depthKey), CKvString(depth));
    auto quality = CKvRenderQuality::Parse(text);
    if (quality && downsample) quality->ApplyLevelScale();
    return quality;
}

}  // namespace

void CKvPlaybackEngine::ApplyDynamicQuality() {
    const bool downsample = m_settings.GetBool("DynamicQuality.EnableDownsampling", false);
    m_pausedQuality = QualityFromSettings(m_settings, "DynamicQuality.WhenPaused.Resolution", "1",
                                          "DynamicQuality.WhenPaused.ColorDepth", "max16f", downsample);
    m_playingQuality = QualityFromSettings(m_settings, "DynamicQuality.WhenPlaying.Resolution", "2",
                                           "DynamicQuality.WhenPlaying.ColorDepth", "8", downsample);
}

bool CKvPlaybackEngine::QualitiesDiffer() const {
    if (!m_pausedQuality || !m_playingQuality) return (m_pausedQuality == nullptr) != (m_playingQuality == nullptr);
    return m_pausedQuality->ToText().CompareNoCase(m_playingQuality->ToText().GetText()) != 0;
}

std::uint64_t CKvPlaybackEngine::GetPhysicalMemoryMB() const {
    return m_physicalMemoryMB ? m_physicalMemoryMB : PhysicalMemoryMB(false);
}

void CKvPlaybackEngine::SetupRamCache() {
    // The settings are read before the edit's locks are taken: a change of a setting reaches the engine with the
    // settings' own lock held, so the engine never waits for that lock while it holds its own.
    const double percent =
        std::clamp(static_cast<double>(m_settings.GetOrInitUInt("System.Cache.RAMPercentage", 50)), 0.0, 80.0);
    const std::uint32_t loopMode = m_settings.GetOrInitUInt("Playback.LoopMode", 0);
    const std::uint32_t frameStep = m_settings.GetOrInitUInt("Playback.FrameStep", m_frameStep);
    const std::uint32_t maxFrameDrop = m_settings.GetOrInitUInt("Playback.MaxFrameDrop", 0);
    const bool mirrorAuto = m_settings.GetOrInitBool("Playback.MirrorAuto", false);
    // Not an undoable edit: it refreshes the playheads and tells the listeners once the settings are read.
    CKvPlaybackEditLock edit(*this);
    const std::uint64_t total = GetPhysicalMemoryMB();
    const auto size =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(static_cast<double>(total) * percent / 100.0), 64);
    CKvMemoryManager& memory = CKvMemoryManager::Instance();
    memory.SetLimit(size * 1'048'576);
    const std::uint64_t available =
        (m_physicalMemoryMB ? m_physicalMemoryMB : PhysicalMemoryMB(true)) + memory.GetCached() / 1'048'576;
    m_log.Log("PlaybackEngine", "Cache Setup (RAM)");
    m_log.Log("PlaybackEngine", "  Physical  %iMB", static_cast<int>(total));
    m_log.Log("PlaybackEngine", "  Available %iMB", static_cast<int>(available));
    m_log.Log("PlaybackEngine", "  Useable   %iMB", static_cast<int>(total));
    m_log.Log("PlaybackEngine", "  Cache:    %iMB", static_cast<int>(memory.GetLimit() / 1'048'576));
    // The base rate is not read again: the open composition's file may have set it.
    m_playbackRate = m_baseRate;
    m_framePeriod = std::llround(1e9 / m_baseRate);
    m_composition->PropagateFrameRate(m_baseRate);
    m_display.SetFallbackRate(m_baseRate);
    m_loopMode = loopMode;
    SetFrameStep(frameStep);
    m_maxFrameDrop = maxFrameDrop;
    m_mirrorAuto = mirrorAuto;
}

void CKvPlaybackEngine::ApplySetting(const CKvString& key) {
    if (key.EqualsNoCase("Playback.BaseFps")) {
        SetFrameRate(m_settings.GetDouble("Playback.BaseFps", m_baseRate));
    } else if (key.EqualsNoCase("Playback.FrameStep")) {
        SetFrameStep(m_settings.GetUInt("Playback.FrameStep", m_frameStep));
    } else if (key.EqualsNoCase("Playback.MaxFrameDrop")) {
        m_maxFrameDrop = m_settings.GetUInt("Playback.MaxFrameDrop", m_maxFrameDrop);
    } else if (key.EqualsNoCase("LTC.Multiplier")) {
        m_ltcMultiplier = m_settings.GetDouble("LTC.Multiplier", m_ltcMultiplier);
    } else if (key.EqualsNoCase("Playback.MirrorAuto")) {
        m_mirrorAuto = m_settings.GetBool("Playback.MirrorAuto", m_mirrorAuto);
    } else if (key.EqualsNoCase("Application.ShowLogoWhenEmpty")) {
        m_showLogoWhenEmpty = m_settings.GetBool("Application.ShowLogoWhenEmpty", m_showLogoWhenEmpty);
        m_dirty = true;
    } else if (key.EqualsNoCase("Playback.LoopMode")) {
        SetLoopMode(m_settings.GetUInt("Playback.LoopMode", m_loopMode));
    } else if (key.EqualsNoCase("LTC.SlaveToLTC")) {
        SetSlaveToLtc(m_settings.GetBool("LTC.SlaveToLTC", m_slaveToLtc));
    } else if (key.EqualsNoCase("Histogram.UpdateMode")) {
        SetHistogramUpdateMode(m_settings.GetUInt("Histogram.UpdateMode", m_histogramMode));
    } else if (key.EqualsNoCase("System.Cache.RAMPercentage")) {
        SetupRamCache();
    } else if (key.StartsWith(CKvString("DynamicQuality.WhenPaused"), false) ||
               key.StartsWith(CKvString("DynamicQuality.WhenPlaying"), false) ||
               key.EqualsNoCase("DynamicQuality.EnableDownsampling")) {
        ApplyDynamicQuality();
        {
            CKvMutexLock lock(&m_positionMutex);
            m_composition->InvalidatePlayheads();
        }
        m_dirty = true;
        FlushFrames(false, CKvString());
    }
}
