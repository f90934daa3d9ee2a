#include "media/movie/MovieHostVideoEncoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>

#include "core/BandWorkers.h"
#include "core/Dictionary.h"
#include "core/Metadata.h"
#include "core/PathOps.h"
#include "core/TimeCode.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PixelFormat.h"
#include "media/movie/MovieHostVideoDecoder.h"
#include "platform/SharedPages.h"
#include "platform/SharedWord.h"

namespace {

constexpr std::int32_t kIdle = -1;
// The served word while an end of pass waits for its answer: the child ends a pass when it sees the end asked
// for and not yet answered, which a pass without frames would not show, both words reading idle.
constexpr std::int32_t kEndAsked = -2;
constexpr std::size_t kHeaderBytes = 96, kSoundHeaderBytes = 32;
// The video block's header fields, by byte offset.
constexpr std::size_t kRequested = 0, kServed = 4, kSlotCount = 8, kSlotBytes = 12, kPlanes = 16, kWidth = 44,
                      kHeight = 48, kFormat = 52, kLineStride = 72, kError = 87, kMovieState = 88;
// A failure's text follows the header; the frames' slots follow it, each a header and a picture.
constexpr std::size_t kMessageBytes = 4096, kSlotsAt = kHeaderBytes + kMessageBytes, kSlotHeaderBytes = 64;
constexpr std::size_t kSlotIndex = 0, kSlotTimeCode = 4, kSlotSamples = 8, kSlotDropFrame = 12;
constexpr std::size_t kRate = 8, kChannels = 12, kBits = 16, kCapacity = 20;
constexpr std::int32_t kNoTimeCode = 0x7FFFFFFF;
constexpr std::uint8_t kWritten = 1;

// One thread alone copies a 1080p picture into its slot more slowly than the encoder takes the frames that fill
// its lookahead, while the movie starts.
constexpr std::size_t kHandOverBands = 4;

std::atomic<std::int64_t> g_timeoutMs{120'000};
constexpr std::chrono::microseconds kLookAgain{20'000};

std::atomic_ref<std::int32_t> Word(std::uint8_t* block, std::size_t offset) {
    return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(block + offset));
}

template <typename T>
T Get(const std::uint8_t* block, std::size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

}  // namespace

void CKvVideoEncoderOoPProxy::SetTimeout(std::chrono::milliseconds timeout) {
    g_timeoutMs.store(timeout.count());
}

std::unique_ptr<CKvVideoEncoderOoPProxy> CKvVideoEncoderOoPProxy::Open(const CKvString& path,
                                                                       const CKvString& profileText,
                                                                       std::uint32_t width, std::uint32_t height,
                                                                       bool alpha, std::uint32_t frames, bool withSound,
                                                                       CKvString& error) {
    const CKvString prefix = "Error opening " + path + ": ";
    if (!CheckMediaPath(path, error)) return nullptr;
    std::unique_ptr<CKvVideoEncoderOoPProxy> proxy(new CKvVideoEncoderOoPProxy);
    proxy->m_path = path;
    proxy->m_connection = CKvMovieHostConnection::Get();
    proxy->m_id = CKvMovieHostVideoDecoder::NextInstanceId();
    // The profile travels on the command line: its line ends become blanks, which XML takes as they are.
    std::string profile = profileText.GetText();
    for (char& c : profile)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    const std::string idText = std::to_string(proxy->m_id);
    const std::string command = "OPEN VIDEO ENCODER " + idText + " \"" + path.GetText() + "\" " +
                                std::to_string(width) + " " + std::to_string(height) + " " + (alpha ? "1" : "0") + " " +
                                std::to_string(frames) + " " + (withSound ? "1" : "0") + " " + profile;
    std::string reply;
    if (!proxy->m_connection->Command(command, &reply, std::chrono::milliseconds(g_timeoutMs.load()))) {
        error = prefix + proxy->m_connection->DescribeSilence();
        CKvMovieHostConnection::Replace(proxy->m_connection);
        proxy->m_connection.reset();
        return nullptr;
    }
    std::istringstream fields(reply);
    std::string id, name, soundName;
    std::size_t bytes = 0, soundBytes = 0;
    fields >> id >> name;
    if (id != idText) {
        error = prefix + "the movie host's answer is for another request";
        proxy->m_connection.reset();
        return nullptr;
    }
    if (CKvString(name.c_str()).EqualsNoCase("ERROR")) {
        const std::size_t at = reply.find("ERROR") + 5;
        std::string reason = at < reply.size() ? reply.substr(at) : std::string();
        reason.erase(0, reason.find_first_not_of(' '));
        error = "Error opening " + path + (reason.empty() ? CKvString() : ": " + Tr(reason.c_str()));
        proxy->m_connection.reset();  // the child made no instance: nothing to close
        return nullptr;
    }
    fields >> bytes >> proxy->m_passes >> proxy->m_frameRate;
    const bool readable = !fields.fail();
    fields >> soundName >> soundBytes;
    if (!readable || bytes < kSlotsAt || !proxy->m_block.Map(name, bytes, kSlotsAt) ||
        (!soundName.empty() && (!proxy->m_soundBlock.Map(soundName, soundBytes) || soundBytes < kSoundHeaderBytes))) {
        error = prefix + "the movie host's shared blocks cannot be mapped";
        return nullptr;  // the destructor closes the instance
    }
    const std::uint8_t* block = proxy->m_block.GetData();
    proxy->m_slots = Get<std::uint32_t>(block, kSlotCount);
    proxy->m_slotBytes = Get<std::uint32_t>(block, kSlotBytes);
    proxy->m_planar = Get<std::uint32_t>(block, kPlanes) != 0;
    if (proxy->m_slots == 0 || proxy->m_slotBytes < kSlotHeaderBytes ||
        kSlotsAt + std::uint64_t(proxy->m_slots) * proxy->m_slotBytes > bytes) {
        error = prefix + "the movie host's video block cannot be read";
        return nullptr;
    }
    proxy->m_bands = std::make_unique<CKvBandWorkers>(
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kHandOverBands));
    // The first frame's slot at once; the others fault in with their first frames, while the movie is under way.
    platform::PopulateSharedPages(proxy->m_block.GetData() + kSlotsAt, proxy->m_slotBytes);
    if (proxy->HasSound()) {
        const std::uint8_t* sound = proxy->m_soundBlock.GetData();
        SoundFormat& format = proxy->m_sound;
        format.sampleRate = Get<std::uint32_t>(sound, kRate);
        format.channels = Get<std::uint32_t>(sound, kChannels);
        format.bitsPerSample = Get<std::uint32_t>(sound, kBits);
        format.capacity = Get<std::uint32_t>(sound, kCapacity);
        proxy->m_chunkBytes =
            std::size_t(std::uint64_t(format.capacity) * format.channels * (format.bitsPerSample <= 16 ? 2 : 4));
        const std::uint64_t need = kSoundHeaderBytes + std::uint64_t(proxy->m_slots) * proxy->m_chunkBytes;
        if (need > soundBytes || format.channels == 0 || format.sampleRate == 0) {
            error = prefix + "the movie host's sound block cannot be read";
            return nullptr;
        }
    }
    return proxy;
}

CKvVideoEncoderOoPProxy::~CKvVideoEncoderOoPProxy() {
    m_block.Unmap();
    m_soundBlock.Unmap();
    if (m_connection != nullptr && m_connection->IsAlive())
        (void)m_connection->Command("CLOSE " + std::to_string(m_id), nullptr);
}

CKvVideoEncoderOoPProxy::EWait CKvVideoEncoderOoPProxy::Await(std::int32_t served, bool orLater,
                                                              std::chrono::milliseconds timeout) {
    std::uint8_t* block = m_block.GetData();
    const auto* word = reinterpret_cast<const std::int32_t*>(block + kServed);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::int32_t value = Word(block, kServed).load(std::memory_order_acquire);
        if (value == served || (orLater && value > served)) return EWait::Served;
        if (!m_connection->IsAlive()) return EWait::ChildGone;
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline) return EWait::TimedOut;
        // The child wakes us when it answers; a child that died never does, so look again every 20 ms.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        platform::WaitSharedWord(word, value, std::min<std::chrono::microseconds>(left, kLookAgain));
    }
}

void CKvVideoEncoderOoPProxy::Request(std::int32_t index) {
    std::uint8_t* block = m_block.GetData();
    Word(block, kRequested).store(index, std::memory_order_release);
    platform::WakeSharedWord(reinterpret_cast<const std::int32_t*>(block + kRequested));
}

CKvString CKvVideoEncoderOoPProxy::Silence(EWait outcome) const {
    if (outcome == EWait::ChildGone)
        return CKvDictionary::Instance().Translate(
            "$$$/MovieHost/Error/OoPCrashed=External process encountered a fatal error while encoding.");
    return "the movie host did not answer while writing " + m_path;
}

bool CKvVideoEncoderOoPProxy::WriteFrame(const CKvImageBuffer& picture, std::int32_t index, const void* samples,
                                         std::uint32_t sampleFrames, CKvString& error) {
    std::uint8_t* block = m_block.GetData();
    if (block == nullptr || m_finished || index < 0) {
        error = m_path + " is not open for writing";
        return false;
    }
    const auto width = Get<std::uint32_t>(block, kWidth), height = Get<std::uint32_t>(block, kHeight);
    if (picture.GetWidth() != width || picture.GetHeight() != height) {
        error = "A frame of " + CKvString::FromUInt(picture.GetWidth()) + "x" +
                CKvString::FromUInt(picture.GetHeight()) + " does not fit the movie's " + CKvString::FromUInt(width) +
                "x" + CKvString::FromUInt(height);
        return false;
    }
    if (!m_connection->IsAlive()) {
        error = Silence(EWait::ChildGone);
        m_finished = true;
        return false;
    }
    if (HasSound() && sampleFrames > m_sound.capacity) {
        error = "A frame's sound of " + CKvString::FromUInt(sampleFrames) + " samples does not fit the block of " +
                CKvString::FromUInt(m_sound.capacity);
        return false;
    }
    const CKvPixelFormat format(static_cast<EPixelLayout>(Get<std::int32_t>(block, kFormat)),
                                static_cast<EPixelPrecision>(Get<std::int32_t>(block, kFormat + 4)), EChannelOrder::Rgb,
                                block[kFormat + 12] != 0, true);
    const std::unique_ptr<CKvImageBuffer> converted = picture.ConvertCopy(format);
    const auto stride = Get<std::uint32_t>(block, kLineStride);
    // As planes, each row of a plane holds one 16-bit sample of each pixel.
    const std::uint64_t line = m_planar ? std::uint64_t(width) * 2 : format.LineBytes64(width);
    const bool rgba16 = format.GetLayout() == EPixelLayout::Rgba && format.GetPrecision() == EPixelPrecision::Int16;
    if (!converted || converted->GetWidth() != width || line > stride || (m_planar && !rgba16) ||
        kSlotHeaderBytes + std::uint64_t(stride) * height * (m_planar ? 3 : 1) > m_slotBytes) {
        error = CKvDictionary::Instance().Translate(
            "$$$/MovieHost/Error/FrameConversionFailed=Failed to convert frame to output format.");
        return false;
    }
    // The slot is free once the frame that last filled it was taken.
    if (m_sequence - std::int32_t(m_slots) >= m_passStart) {
        const EWait outcome =
            Await(m_sequence - std::int32_t(m_slots), true, std::chrono::milliseconds(g_timeoutMs.load()));
        if (outcome != EWait::Served) {
            error = Silence(outcome);
            m_finished = true;
            return false;
        }
    }
    std::uint8_t* slot = block + kSlotsAt + std::size_t(m_sequence % std::int32_t(m_slots)) * m_slotBytes;
    const std::uint8_t* const* rows = converted->GetRows();
    std::uint8_t* pixels = slot + kSlotHeaderBytes;
    const std::size_t plane = std::size_t(stride) * height, bands = m_bands->GetBandCount();
    m_bands->Run([&](std::size_t band) {
        const auto first = std::uint32_t(height * band / bands), last = std::uint32_t(height * (band + 1) / bands);
        for (std::uint32_t y = first; y < last; ++y) {
            if (!m_planar) {
                std::memcpy(pixels + std::size_t(y) * stride, rows[y], std::size_t(line));
                continue;
            }
            const auto* in = reinterpret_cast<const std::uint16_t*>(rows[y]);
            auto* g = reinterpret_cast<std::uint16_t*>(pixels + std::size_t(y) * stride);
            auto* b = reinterpret_cast<std::uint16_t*>(pixels + plane + std::size_t(y) * stride);
            auto* r = reinterpret_cast<std::uint16_t*>(pixels + 2 * plane + std::size_t(y) * stride);
            for (std::uint32_t x = 0; x < width; ++x) {
                r[x] = in[4 * x];
                g[x] = in[4 * x + 1];
                b[x] = in[4 * x + 2];
            }
        }
    });
    std::int32_t timeCode = kNoTimeCode;
    bool dropFrame = false;
    const CKvString text = picture.GetMetadata().GetString(CKvString("Src.TimeCode"));
    if (!text.IsEmpty()) {
        const CKvTimeCode code = CKvTimeCode::FromFrameText(text, m_frameRate);
        if (code.IsValid() && code.ToFrames() >= 0 && code.ToFrames() < kNoTimeCode) {
            timeCode = std::int32_t(code.ToFrames());
            dropFrame = code.IsDropFrame();
        }
    }
    std::memcpy(slot + kSlotIndex, &index, 4);
    std::memcpy(slot + kSlotTimeCode, &timeCode, 4);
    slot[kSlotDropFrame] = dropFrame ? 1 : 0;
    const std::uint32_t count = HasSound() ? sampleFrames : 0;
    std::memcpy(slot + kSlotSamples, &count, 4);
    if (count > 0) {
        std::uint8_t* chunk =
            m_soundBlock.GetData() + kSoundHeaderBytes + std::size_t(m_sequence % std::int32_t(m_slots)) * m_chunkBytes;
        std::memcpy(chunk, samples, std::size_t(count) * m_sound.channels * (m_sound.bitsPerSample <= 16 ? 2 : 4));
    }
    Request(m_sequence++);
    // A frame that the child could not take fails the movie: the call that sees it reports it.
    return !Failed(error);
}

bool CKvVideoEncoderOoPProxy::Failed(CKvString& error) {
    std::uint8_t* block = m_block.GetData();
    (void)Word(block, kServed).load(std::memory_order_acquire);  // the flag is set before the frame's answer
    if (block[kError] == 0) return false;
    block[kHeaderBytes + kMessageBytes - 1] = 0;
    const CKvString reason(reinterpret_cast<const char*>(block + kHeaderBytes));
    error = reason.IsEmpty() ? CKvDictionary::Instance().Translate(
                                   "$$$/MovieHost/Error/CommError=Communication with child process failed.")
                             : reason;
    return true;
}

bool CKvVideoEncoderOoPProxy::EndPass(CKvString& error) {
    std::uint8_t* block = m_block.GetData();
    if (block == nullptr || m_finished) {
        error = m_path + " is not open for writing";
        return false;
    }
    // The end of the pass follows the pass's last frame, once that was taken.
    if (m_sequence > m_passStart) {
        const EWait outcome = Await(m_sequence - 1, true, std::chrono::milliseconds(g_timeoutMs.load()));
        if (outcome != EWait::Served) {
            error = Silence(outcome);
            m_finished = true;
            return false;
        }
    }
    // Every frame was answered: the child leaves the served word alone until the next request.
    Word(block, kServed).store(kEndAsked, std::memory_order_relaxed);
    Request(kIdle);
    m_passStart = m_sequence;
    // Finishing flushes the encoders and writes the movie's index: give it longer than a frame.
    const EWait outcome = Await(kIdle, false, 5 * std::chrono::milliseconds(g_timeoutMs.load()));
    if (outcome != EWait::Served) {
        error = Silence(outcome);
        m_finished = true;
        return false;
    }
    if (m_passes > 0) --m_passes;
    const std::uint8_t state = block[kMovieState];
    if (state == 0 && m_passes > 0) return true;  // the next pass has begun
    m_finished = true;
    if (state == kWritten) return true;
    block[kHeaderBytes + kMessageBytes - 1] = 0;
    const CKvString reason(reinterpret_cast<const char*>(block + kHeaderBytes));
    error = reason.IsEmpty() ? "The movie host could not finish " + m_path : reason;
    return false;
}
