#include "playback/display/SdiOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "compositing/gl/GLContext.h"
#include "compositing/gl/GLRenderTarget.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "core/Metadata.h"
#include "core/TimeCode.h"
#include "core/settings/ObservableSettings.h"
#include "playback/display/DisplayBlitter.h"
#include "playback/display/SdiFormats.h"

namespace {

std::atomic<bool> g_sdiRunning{false};

constexpr std::uint64_t kNotArrived = 0;
constexpr std::uint64_t kNoPresent = std::numeric_limits<std::uint64_t>::max();

// Field-mask bits of the configuration.
constexpr std::uint32_t kBaseFields = 0x4003;     // signal format, data format, flip queue
constexpr std::uint32_t kSyncFields = 0x240;      // sync source and mode
constexpr std::uint32_t kSyncTypeFields = 0x100;  // and the sync type with its delay
constexpr std::uint32_t kFullRangeField = 0x200000;

// The ancillary record: version word, field mask, and the time code four times (one per link and field).
constexpr std::uint32_t kAncillaryFields = 0xF0;
constexpr std::size_t kTimeCodeOffsets[] = {168, 176, 184, 192};

CKvObservableSettings& Settings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

void Log(const char* text) {
    CKvEnvironment::Instance().GetLogger().Log("SDIOut", "%s", text);
}

CKvString WithCode(const char* before, std::int32_t code) {
    CKvString text;
    text.Format("%s%d).", before, code);
    return text;
}

void PutWord(CKvSdiAncillaryRecord& record, std::size_t offset, std::uint32_t word) {
    for (std::size_t k = 0; k < 4; ++k) record[offset + k] = std::uint8_t(word >> (8 * k));
}

}  // namespace

bool IsSdiOutputRunning() {
    return g_sdiRunning.load();
}

CKvSdiOutput::CKvSdiOutput(CKvDisplayBlitter& blitter, CKvGLContext& context, IKvSdiDevice& device)
    : m_blitter(blitter), m_context(context), m_device(device) {
    m_timeCodeSource = Settings().GetString("Application.OpenGLBlitter.SDI.TimeCode", "");
    m_timeCodeOffset = Settings().GetInt("Application.OpenGLBlitter.SDI.TimeCodeOffset", 0);
    ProbeHardware();
}

CKvSdiOutput::~CKvSdiOutput() {
    Close();
}

void CKvSdiOutput::ProbeHardware() {
    m_hardwarePresent = m_device.Probe();
    m_hardwareAvailable = m_hardwarePresent;
    if (!m_hardwarePresent) {
        Log("SDI output is not available");
        return;
    }
    Log("SDI output is available");
    Log("The following SDI data formats are supported:");
    SKvSdiDataFormatEntry entry;
    for (std::uint32_t index = 0; m_device.EnumDataFormat(index, entry); ++index) {
        const int format = SdiDataFormatForCode(entry.code);
        if (!(entry.flags & 1) || format < 0) continue;
        if (std::find(m_supportedFormats.begin(), m_supportedFormats.end(), format) != m_supportedFormats.end())
            continue;
        m_supportedFormats.push_back(format);
        Log(SdiDataFormatLogLine(format));
    }
    std::sort(m_supportedFormats.begin(), m_supportedFormats.end());
    if (m_supportedFormats.empty() || !m_device.HasVideoOutputExtensions()) m_hardwareAvailable = false;
}

int CKvSdiOutput::GetSdiAvailability() {
    if (m_running) return 4;
    if (!m_hardwarePresent) return 0;
    const std::int32_t code = m_device.Open();
    if (code == IKvSdiDevice::kBusy) return 2;
    if (code != 0) return 1;
    m_device.CloseDevice();
    return 3;
}

bool CKvSdiOutput::FailOpen(CKvString& error, const CKvString& text) {
    Close();
    error = text;
    return false;
}

bool CKvSdiOutput::Open(int signalFormat, int dataFormat, int sync, bool pullDown, CKvString& error) {
    if (!m_hardwareAvailable) {
        error = "SDI output hardware is not present or not working properly";
        return false;
    }
    if (sync < 0 || sync > 2) sync = 0;
    m_pullDown = pullDown;
    m_fieldPending = false;
    if (m_running) Close();

    if (const std::int32_t code = m_device.Open(); code != 0) {
        error = code == IKvSdiDevice::kBusy ? CKvString("SDI output is currently used by another application.")
                                            : WithCode("Error initializing SDI output (code ", code);
        return false;
    }
    SKvSdiSignalGeometry geometry;
    if (!SdiSignalFormatGeometry(signalFormat, pullDown, geometry) || SdiDataFormatCode(dataFormat) < 0)
        return FailOpen(error, "Unsupported SDI signal format");
    m_signalRate = geometry.rate;
    m_cadence = geometry.cadence;
    m_cadencePosition = 0;
    m_interlaced = geometry.interlaced;

    SKvSdiConfig config;
    config.fieldMask = kBaseFields;
    config.signalFormat = signalFormat;
    config.dataFormat = SdiDataFormatCode(dataFormat);
    config.flipQueueLength = std::int32_t(kMaxQueuedPresents);
    if (sync != 0 && !ConfigureSync(signalFormat, sync, config, error)) return false;
    if (Settings().GetOrInitBool("Application.OpenGLBlitter.SDI.FullRangeOutput", false)) {
        config.fieldMask |= kFullRangeField;
        config.fullRange = 1;
    }
    if (const std::int32_t code = m_device.SetConfig(config); code != 0)
        return FailOpen(error, WithCode("Could not set SDI output configuration (code ", code));

    m_context.MakeCurrent();
    if (!CreateTargets(geometry.width, geometry.height, dataFormat))
        return FailOpen(error, "Could not create buffer(s) for SDI output.");
    if (!m_device.BindVideoDevice(m_context.GetDeviceContext(), true))
        return FailOpen(error, "Could not bind FBO(s) to SDI output.");

    m_running = true;
    g_sdiRunning = true;
    m_blitter.GetRefreshTiming().ReselectSyncDevice();
    m_pendingIssueTime = 0;
    m_pendingPresents = 0;
    m_lastLatency = 0;
    {
        CKvMutexLock lock(&m_mutex);
        m_records = Records();
        for (Slot& slot : m_slots) slot.record.reset();
    }
    for (Slot& slot : m_slots) {
        slot.query = m_device.CreateQuery();
        slot.issueTime = 0;
        slot.completion = kNoPresent;
    }
    return true;
}

bool CKvSdiOutput::ConfigureSync(int signalFormat, int sync, SKvSdiConfig& config, CKvString& error) {
    const std::uint32_t waitMs = m_device.DetectSync();
    if (waitMs) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    const SKvSdiSyncStatus status = m_device.GetSyncStatus();
    if (sync == 1) {
        if (status.signalFormat != signalFormat)
            return FailOpen(error, "Incoming sync does not match outgoing video signal.");
        config.syncMode = 0;
    } else {
        if (!m_device.IsFrameLockCompatible(status.signalFormat, signalFormat))
            return FailOpen(error, "Incoming sync not compatible with outgoing video format.");
        config.syncMode = 1;
    }
    config.syncSource = status.syncSource;
    config.syncType = status.syncType;
    config.fieldMask |= kSyncFields;
    if (status.syncType != 0) {
        config.fieldMask |= kSyncTypeFields;
        config.syncDelay = 0;
    }
    return true;
}

bool CKvSdiOutput::CreateTargets(const std::uint32_t width, std::uint32_t height, int dataFormat) {
    const std::uint32_t bits = SdiDataFormatBits(dataFormat);
    const bool dual = dataFormat == kSdiDualLinkDataFormat;
    auto make = [&](std::unique_ptr<CKvGLRenderTarget>& target) {
        target = std::make_unique<CKvGLRenderTarget>();
        return target->Allocate(width, height, bits, false);
    };
    if (!make(m_setA[0])) return false;
    if (dual && !make(m_setA[1])) return false;
    if (m_interlaced) {
        if (!make(m_setB[0])) return false;
        if (dual && !make(m_setB[1])) return false;
    }
    return true;
}

void CKvSdiOutput::DestroyTargets() {
    for (auto* set : {&m_setA, &m_setB})
        for (auto& target : *set) {
            if (target && BoundRenderTarget() == target.get()) target->Unbind();
            target.reset();
        }
}

void CKvSdiOutput::Close() {
    if (!m_hardwareAvailable) return;
    DestroyTargets();
    if (m_ancillaryInitialised) {
        m_device.ReleaseAncillary();
        m_ancillaryInitialised = false;
    }
    (void)m_device.BindVideoDevice(m_context.GetDeviceContext(), false);
    if (m_device.IsRunning() != 0) m_device.Stop();
    m_device.CloseDevice();
    if (m_running) {
        for (Slot& slot : m_slots) {
            m_device.DeleteQuery(slot.query);
            slot = Slot();
        }
        m_running = false;
        g_sdiRunning = false;
        m_blitter.GetRefreshTiming().ReselectSyncDevice();
    }
}

CKvGLRenderTarget* CKvSdiOutput::GetRenderTarget(unsigned stream) {
    if (!m_running || stream > 1) return nullptr;
    return (m_fieldPending ? m_setB : m_setA)[stream].get();
}

void CKvSdiOutput::SetTimeCodeSource(const CKvString& key, int offset) {
    m_timeCodeSource = key;
    m_timeCodeOffset = offset;
}

void CKvSdiOutput::SetCurrentFrameRecord(std::unique_ptr<SKvSdiFrameRecord> record) {
    CKvMutexLock lock(&m_mutex);
    m_records.current = std::move(record);
}

std::unique_ptr<SKvSdiFrameRecord> CKvSdiOutput::GetShownFrameRecord() const {
    CKvMutexLock lock(&m_mutex);
    return m_records.shown ? std::make_unique<SKvSdiFrameRecord>(*m_records.shown) : nullptr;
}

void CKvSdiOutput::GetTiming(std::uint64_t& phase, std::uint64_t& period) const {
    phase = m_blitter.GetRefreshTiming().Now();
    period = m_signalRate > 0 ? std::uint64_t(1e9 / m_signalRate) : 0;
}

std::uint32_t CKvSdiOutput::GetQueuedFrames() {
    m_pendingPresents = 0;
    Slot* newest = nullptr;
    for (Slot& slot : m_slots) {
        if (slot.issueTime == 0) continue;
        if (slot.completion == kNotArrived) {
            std::uint64_t completion = 0;
            if (m_device.GetQueryResult(slot.query, completion))
                slot.completion = completion;
            else
                ++m_pendingPresents;
        }
        if (slot.completion != kNotArrived && (!newest || slot.completion > newest->completion)) newest = &slot;
    }
    if (newest) {
        m_lastLatency = double(newest->completion - newest->issueTime) * 1e-9;
        CKvMutexLock lock(&m_mutex);
        if (newest->record) {
            m_records.shown = std::move(newest->record);
            m_records.shown->time = newest->completion;
        }
    }
    return m_pendingPresents;
}

bool CKvSdiOutput::BuildTimeCodeRecord(const CKvMetadata& metadata, CKvSdiAncillaryRecord& record) {
    // Time codes without a rate of their own count at the base rate.
    const double fps = Settings().GetDouble("Playback.BaseFps", 24.0);
    CKvTimeCode timeCode;
    if (m_timeCodeSource.EqualsNoCase("TimeLine.TimeCode")) {
        timeCode =
            CKvTimeCode::FromFrames(std::int64_t(metadata.GetInt("TimeLine.Position")) + m_timeCodeOffset, fps, false);
    } else {
        timeCode = CKvTimeCode::FromFrameText(metadata.GetString(m_timeCodeSource), fps);
        if (m_timeCodeOffset != 0) timeCode.AddFrames(m_timeCodeOffset);
    }
    if (!timeCode.IsValid()) return false;
    if (!m_ancillaryInitialised) m_ancillaryInitialised = m_device.InitializeAncillary();
    // Eight BCD digits HH MM SS FF from the top nibble down; bit 3 of the frames' tens nibble is set.
    const std::uint32_t packed = timeCode.ToBcd() | 0x80;
    record.fill(0);
    PutWord(record, 0, kSdiAncillaryVersion);
    PutWord(record, 4, kAncillaryFields);
    for (std::size_t offset : kTimeCodeOffsets) PutWord(record, offset, packed);
    return true;
}

CKvSdiOutput::Slot& CKvSdiOutput::ChooseSlot() {
    for (Slot& slot : m_slots)
        if (slot.issueTime == 0) return slot;
    return *std::min_element(m_slots.begin(), m_slots.end(),
                             [](const Slot& a, const Slot& b) { return a.issueTime < b.issueTime; });
}

void CKvSdiOutput::FinishRendering() {
    if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
}

void CKvSdiOutput::PresentFrame(const CKvMetadata* metadata) {
    if (!m_running) return;
    CKvSdiAncillaryRecord record{};
    const bool withTimeCode =
        metadata && !m_timeCodeSource.IsEmpty() && BuildTimeCodeRecord(*metadata, record) && m_ancillaryInitialised;

    int fields = (m_cadence.GetText()[m_cadencePosition] - '0') + (m_fieldPending ? 1 : 0);
    if (++m_cadencePosition >= std::size_t(m_cadence.GetLength())) m_cadencePosition = 0;

    (void)GetQueuedFrames();
    Slot& slot = ChooseSlot();
    slot.completion = kNotArrived;
    std::uint64_t issueTime = m_pendingIssueTime;
    m_pendingIssueTime = 0;
    if (issueTime == 0) issueTime = m_device.GetVideoClock();
    slot.issueTime = issueTime;
    {
        CKvMutexLock lock(&m_mutex);
        if (m_records.current) m_records.current->time = issueTime;
        slot.record = std::move(m_records.current);
    }

    bool timed = true;
    while (fields >= 2) {
        if (withTimeCode) m_device.SendAncillary(record);
        FinishRendering();
        SKvSdiPresent present;
        present.query = timed ? slot.query : 0;
        present.setA = {m_setA[0].get(), m_setA[1].get()};
        if (m_fieldPending) {
            present.fields = true;
            present.setB = {m_setB[0].get(), m_setB[1].get()};
            m_device.Present(present);
            m_fieldPending = false;
            std::swap(m_setA, m_setB);
        } else {
            m_device.Present(present);
        }
        timed = false;
        fields -= 2;
    }
    m_fieldPending = fields == 1;
}
