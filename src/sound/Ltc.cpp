#include "sound/Ltc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Bits 64 to 79 as transmitted.
constexpr char kSyncWord[] = "0011111111111101";

void PutField(std::array<std::uint8_t, 80>& bits, int first, int count, unsigned value) {
    for (int i = 0; i < count; ++i)
        bits[std::size_t(first + i)] = std::uint8_t(value >> i & 1);  // least significant first
}

unsigned GetField(const std::string& bits, std::size_t first, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) value |= unsigned(bits[first + std::size_t(i)] == '1') << i;
    return value;
}

CKvTimeCode Moved(CKvTimeCode timeCode, std::int64_t frames) {
    if (frames >= 0)
        timeCode.AddFrames(frames);
    else
        timeCode.SubtractFrames(-frames);
    return timeCode;
}

}  // namespace

std::array<std::uint8_t, 80> LtcFrameBits(const CKvTimeCode& timeCode) {
    std::array<std::uint8_t, 80> bits{};
    PutField(bits, 0, 4, timeCode.GetFrames() % 10);
    PutField(bits, 8, 2, timeCode.GetFrames() / 10);
    bits[10] = timeCode.IsDropFrame() ? 1 : 0;
    PutField(bits, 16, 4, timeCode.GetSeconds() % 10);
    PutField(bits, 24, 3, timeCode.GetSeconds() / 10);
    PutField(bits, 32, 4, timeCode.GetMinutes() % 10);
    PutField(bits, 40, 3, timeCode.GetMinutes() / 10);
    PutField(bits, 48, 4, timeCode.GetHours() % 10);
    PutField(bits, 56, 2, timeCode.GetHours() / 10);
    for (int i = 0; i < 16; ++i) bits[std::size_t(64 + i)] = kSyncWord[i] == '1';
    // Always bit 27, whatever the rate: every frame then holds an even count of ones and starts at one level.
    const int ones = int(std::count(bits.begin(), bits.end(), 1));
    bits[27] = ones % 2;
    return bits;
}

// ----------------------------------------------------------------------------------------------------- generator

CKvLtcGenerator::CKvLtcGenerator() : m_origin(0, 0, 0, 0, 24.0) {}

void CKvLtcGenerator::SetTimeCode(const CKvTimeCode& origin) {
    m_origin = origin;
    const double rate = origin.GetFps() > 1e-9 ? origin.GetFps() : 24.0;
    m_frameDuration = 1.0 / rate;
    m_cellsPerSecond = rate * 160.0;
    m_encodedAny = false;
}

void CKvLtcGenerator::SetHoldTimeCode(const CKvTimeCode& hold) {
    const std::lock_guard lock(m_holdMutex);
    m_hold = hold;
    m_holding = hold.IsValid();
}

void CKvLtcGenerator::Encode(CKvTimeCode timeCode, bool forward) {
    {
        const std::lock_guard lock(m_holdMutex);
        if (m_holding && (forward ? timeCode.IsGreater(m_hold) : !timeCode.IsGreater(m_hold))) timeCode = m_hold;
    }
    if (m_encodedAny && timeCode.ToFrames() == m_lastEncoded.ToFrames() &&
        timeCode.IsDropFrame() == m_lastEncoded.IsDropFrame() && timeCode.GetFps() == m_lastEncoded.GetFps())
        return;
    const std::array<std::uint8_t, 80> bits = LtcFrameBits(timeCode);
    // Biphase mark: a change of level at every bit border, and one more in the middle of a 1.
    std::uint8_t level = 1;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        m_cells[2 * i] = level;
        if (bits[i]) {
            m_cells[2 * i + 1] = level ^ 1;
        } else {
            m_cells[2 * i + 1] = level;
            level ^= 1;
        }
    }
    m_lastEncoded = timeCode;
    m_encodedAny = true;
}

void CKvLtcGenerator::RenderAudio(CKvAudioBuffer& buffer, double startTime, double speed, bool fromPlayback) {
    (void)fromPlayback;
    const bool forward = speed > 0;
    std::int64_t k = std::int64_t(std::floor(startTime / m_frameDuration)) + (forward ? 0 : 1);
    double t = std::fabs(startTime - double(k) * m_frameDuration);  // seconds into the frame
    CKvTimeCode timeCode = Moved(m_origin, k);
    Encode(timeCode, forward);
    const double d = 1.0 / std::max(buffer.sampleRate, 1u);
    const auto cellAt = [this](double seconds) {
        return std::min<std::size_t>(159, std::size_t(seconds * m_cellsPerSecond));
    };
    std::size_t back1 = t < d ? 159 : cellAt(t - d);
    std::size_t back2 = t < 2 * d ? 159 : cellAt(t - 2 * d);
    const bool eight = buffer.bitsPerSample == 8;
    const int high = eight ? 0xFF : 32767, low = eight ? 0x00 : -32768;
    const auto levelOf = [&](std::size_t cell) { return m_cells[cell] ? high : low; };
    const bool interleaved = buffer.layout == CKvAudioBuffer::kInterleaved;
    const std::uint32_t stride = interleaved ? buffer.channelCount : 1;
    void* out = buffer.GetChannelData(0);
    if (!out) return;
    for (std::uint32_t i = 0; i < buffer.frameCount; ++i) {
        std::size_t c = std::size_t(t * m_cellsPerSecond);
        if (c >= 160) {
            c -= 160;
            t -= m_frameDuration;
            timeCode = Moved(timeCode, forward ? 1 : -1);
            Encode(timeCode, forward);
        }
        c = std::min<std::size_t>(c, 159);
        // Smoothing softens the edges: a step between two levels takes one sample in between.
        const int value =
            m_cells[back2] == m_cells[c] ? levelOf(c) : (levelOf(back2) + 2 * levelOf(back1) + levelOf(c)) >> 2;
        back2 = back1;
        back1 = c;
        t += d;
        for (std::uint32_t ch = 0; ch < stride; ++ch) {
            const std::size_t at = std::size_t(i) * stride + ch;
            if (eight)
                static_cast<std::uint8_t*>(out)[at] = std::uint8_t(value);
            else if (buffer.bitsPerSample == 16)
                static_cast<std::int16_t*>(out)[at] = std::int16_t(value);
            else
                static_cast<std::int32_t*>(out)[at] = std::int32_t(value * 65536);  // wider samples: the same level
        }
    }
    if (!interleaved) {
        const std::size_t bytes = std::size_t(buffer.frameCount) * (eight ? 1 : buffer.bitsPerSample == 16 ? 2 : 4);
        for (std::uint32_t ch = 1; ch < buffer.channelCount; ++ch)
            if (void* row = buffer.GetChannelData(ch)) std::memcpy(row, out, bytes);
    }
}

// -------------------------------------------------------------------------------------------------------- reader

void CKvLtcReader::Reset() {
    DropRuns();
    m_bitString.clear();
    m_bitStarts.clear();
    const std::lock_guard lock(m_mutex);
    m_moving = false;
    m_decodedOnce = false;
}

void CKvLtcReader::DropRuns() {
    m_runs.clear();
    m_haveRun = false;
    m_weakInARow = 0;
}

void CKvLtcReader::Decode(const CKvAudioBuffer& block, std::uint64_t firstSample) {
    if (block.sampleRate != m_sampleRate) {
        Reset();
        m_sampleRate = block.sampleRate;
    }
    // Runs and bits gathered before a gap in the count would join across it into false frames with a false
    // rate. A count that went back began anew, and the last frame's sample means nothing in it.
    if (m_haveNextSample && firstSample != m_nextSample) {
        if (firstSample < m_nextSample) {
            Reset();
        } else {
            DropRuns();
            m_bitString.clear();
            m_bitStarts.clear();
            m_afterGap = true;
        }
    }
    m_nextSample = firstSample + block.frameCount;
    m_haveNextSample = true;
    const std::uint32_t bits = block.bitsPerSample == 8 ? 8 : 16;
    if (bits != m_bits || (bits == 8 && block.signed8 != m_signed8)) {
        m_bits = bits;
        m_signed8 = block.signed8;
        const double w = m_weakThreshold;
        if (bits == 16) {
            m_low = int(std::floor(0.5 - w * 32768));
            m_high = int(std::floor(w * 32767 + 0.5));
        } else if (m_signed8) {
            m_low = int(std::floor(0.5 - w * 128));
            m_high = int(std::floor(w * 127 + 0.5));
        } else {
            m_low = int(std::floor(128.5 - w * 128));
            m_high = int(std::floor(w * 127 + 128.5));
        }
    }
    const void* data = block.GetChannelData(0);
    const std::uint32_t stride = block.layout == CKvAudioBuffer::kInterleaved ? block.channelCount : 1;
    const auto sampleAt = [&](std::uint32_t i) -> int {
        const std::size_t at = std::size_t(i) * stride;
        if (bits == 16) return static_cast<const std::int16_t*>(data)[at];
        if (m_signed8) return static_cast<const std::int8_t*>(data)[at];
        return static_cast<const std::uint8_t*>(data)[at];
    };
    const auto levelOf = [&](int s) { return bits == 8 && !m_signed8 ? int(s > 127) : int(s >= 0); };
    const std::uint32_t n = data ? block.frameCount : 0;
    std::uint32_t shortest = UINT32_MAX, longest = 0, strong = 0;
    if (n > 0 && !m_haveRun) {
        m_run = {firstSample, 0, 0, levelOf(sampleAt(0))};
        m_haveRun = true;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const int s = sampleAt(i);
        const bool weak = s > m_low && s < m_high;
        if (weak) {
            if (++m_weakInARow > 64) {
                m_state = EState::NoSignal;
                DropRuns();
                const std::lock_guard lock(m_mutex);
                m_moving = false;
                return;
            }
        } else {
            m_weakInARow = 0;
        }
        const int level = levelOf(s);
        if (level != m_run.level) {
            shortest = std::min(shortest, m_run.length);
            longest = std::max(longest, m_run.length);
            if (m_run.weak * 2 < m_run.length) ++strong;
            m_runs.push_back(m_run);
            m_run = {firstSample + i, 0, 0, level};
        }
        ++m_run.length;
        if (weak) ++m_run.weak;
    }
    if (n == 0 || strong < 4 || std::uint64_t(strong) * 4 > n) {
        m_state = EState::TooMuchNoise;
        DropRuns();
        const std::lock_guard lock(m_mutex);
        m_moving = false;
        return;
    }
    // Runs shorter than the middle of this block's lengths are half bits: two of them make a 1.
    const std::uint32_t limit = std::uint32_t((std::uint64_t(shortest) + longest) / 2);
    std::uint32_t shortHalf = UINT32_MAX, longHalf = 0, shortFull = UINT32_MAX, longFull = 0;
    std::size_t i = 0;
    while (i < m_runs.size()) {
        const SRun& run = m_runs[i];
        if (run.length < limit) {
            if (i + 1 == m_runs.size()) break;  // waits for its partner in the next block
            const SRun& next = m_runs[i + 1];
            if (next.length < limit) {
                m_bitString.push_back('1');
                m_bitStarts.push_back(run.start);
                for (const SRun* half : {&run, &next}) {
                    shortHalf = std::min(shortHalf, half->length);
                    longHalf = std::max(longHalf, half->length);
                }
                i += 2;
            } else {
                m_bitString.clear();
                m_bitStarts.clear();
                i += 1;
            }
        } else {
            m_bitString.push_back('0');
            m_bitStarts.push_back(run.start);
            shortFull = std::min(shortFull, run.length);
            longFull = std::max(longFull, run.length);
            i += 1;
        }
    }
    m_runs.erase(m_runs.begin(), m_runs.begin() + std::ptrdiff_t(i));
    if (std::uint32_t(shortFull - longHalf) < std::uint32_t(longFull - shortHalf) / 2) {
        m_state = EState::UnevenBits;
        m_bitString.clear();
        m_bitStarts.clear();
        return;
    }
    ReadBits();
}

void CKvLtcReader::ReadBits() {
    for (;;) {
        const std::size_t g = m_bitString.find(kSyncWord);
        if (g == std::string::npos) {
            if (m_bitString.size() > 320) {
                m_state = EState::NoSyncWord;
                m_bitString.erase(0, m_bitString.size() - 96);
                m_bitStarts.erase(m_bitStarts.begin(), m_bitStarts.end() - 96);
            }
            return;
        }
        // The first sync word after a gap only aligns the bits: the partial run at the gap may have shifted
        // the ones before it.
        if (m_afterGap) {
            m_afterGap = false;
        } else if (g >= 64) {
            const std::size_t b = g - 64;
            const double samplesPerFrame = double(m_bitStarts[g] - m_bitStarts[b]) * 80.0 / 64.0;
            double rate;
            {
                const std::lock_guard lock(m_mutex);
                rate = samplesPerFrame > 1e-9 ? std::floor(m_sampleRate / samplesPerFrame + 0.5)
                                              : (m_decodedOnce ? (m_lastRate > 0 ? m_lastRate : 24.0) : 0.0);
            }
            const unsigned frames = GetField(m_bitString, b + 0, 4) + 10 * GetField(m_bitString, b + 8, 2);
            const unsigned seconds = GetField(m_bitString, b + 16, 4) + 10 * GetField(m_bitString, b + 24, 3);
            const unsigned minutes = GetField(m_bitString, b + 32, 4) + 10 * GetField(m_bitString, b + 40, 3);
            const unsigned hours = GetField(m_bitString, b + 48, 4) + 10 * GetField(m_bitString, b + 56, 2);
            const bool drop = m_bitString[b + 10] != '0';
            if (rate > 0 && frames < rate && seconds < 60 && minutes < 60 && hours < 24) {
                const CKvTimeCode timeCode(hours, minutes, seconds, frames, rate, drop);
                const std::lock_guard lock(m_mutex);
                const bool first = !m_decodedOnce;
                m_decodedOnce = true;
                if (first || !timeCode.Equals(m_last)) {
                    m_moving = !first;
                    const bool forward = first || timeCode.IsGreater(m_last);
                    if (forward == m_forward) {
                        m_directionPending = false;
                    } else if (m_directionPending) {
                        m_forward = forward;
                        m_directionPending = false;
                    } else {
                        m_directionPending = true;
                    }
                    m_last = timeCode;
                } else {
                    m_moving = false;
                    m_directionPending = true;
                }
                m_lastRate = rate;
                m_syncSample = m_bitStarts[g];
                m_decoded.push_back(timeCode);
                m_state = EState::Good;
            }
        }
        m_bitString.erase(0, g + 16);
        m_bitStarts.erase(m_bitStarts.begin(), m_bitStarts.begin() + std::ptrdiff_t(g + 16));
    }
}

CKvTimeCode CKvLtcReader::TimeCodeAt(std::uint64_t sample) {
    const std::lock_guard lock(m_mutex);
    if (!m_decodedOnce) return CKvTimeCode(0, 0, 0, 0, 24.0);
    const double rate = m_lastRate > 0 ? m_lastRate : 24.0;
    const std::uint64_t distance = sample >= m_syncSample ? sample - m_syncSample : m_syncSample - sample;
    std::int64_t n = std::llround(double(distance) * rate / std::max(m_sampleRate, 1u));
    if (sample < m_syncSample) n = -n;
    return Moved(m_last, m_forward ? n : -n);
}

bool CKvLtcReader::IsMoving() const {
    const std::lock_guard lock(m_mutex);
    return m_moving;
}

bool CKvLtcReader::IsForward() const {
    const std::lock_guard lock(m_mutex);
    return m_forward;
}

CKvTimeCode CKvLtcReader::GetLastTimeCode() const {
    const std::lock_guard lock(m_mutex);
    return m_last;
}

bool CKvLtcReader::HasDecoded() const {
    const std::lock_guard lock(m_mutex);
    return m_decodedOnce;
}

std::uint64_t CKvLtcReader::GetLastTimeCodeSample() const {
    const std::lock_guard lock(m_mutex);
    return m_syncSample;
}

std::vector<CKvTimeCode> CKvLtcReader::TakeDecoded() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_decoded, {});
}
