#include "media/movie/MovieHostAudioDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>

#include "core/PathOps.h"
#include "media/movie/MovieHostVideoDecoder.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::size_t kHeaderBytes = 32, kPlaneBytes = 32768;
constexpr std::uint32_t kPlaneFrames = kPlaneBytes / sizeof(float);
// The header fields, by byte offset.
constexpr std::size_t kRequested = 0, kServed = 4, kDelivered = 24, kBigEndian = 28, kError = 29;

std::atomic_ref<std::uint32_t> Index(std::uint8_t* block, std::size_t offset) {
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(block + offset));
}

}  // namespace

CKvMovieHostAudioDecoder::~CKvMovieHostAudioDecoder() {
    CloseInstance();
}

bool CKvMovieHostAudioDecoder::Open(const CKvString& path, CKvString& error) {
    const std::lock_guard lock(m_mutex);
    if (!CheckMediaPath(path, error)) return false;  // the path goes into a command line
    m_path = path;
    return OpenInstance(error);
}

bool CKvMovieHostAudioDecoder::OpenInstance(CKvString& error) {
    m_connection = CKvMovieHostConnection::Get();
    m_id = CKvMovieHostVideoDecoder::NextInstanceId();
    const std::string idText = std::to_string(m_id);
    std::string reply;
    if (!m_connection->Command("OPEN AUDIO DECODER " + idText + " \"" + m_path.GetText() + "\"", &reply,
                               CKvMovieHostVideoDecoder::GetOpenTimeout(m_path))) {
        error = "Error opening the sound of " + m_path + ": " + m_connection->DescribeSilence();
        CKvMovieHostConnection::Replace(m_connection);
        return false;
    }
    std::istringstream fields(reply);
    std::string id, name;
    std::size_t bytes = 0;
    std::uint32_t reserved = 0;
    fields >> id >> name >> bytes >> m_rate >> reserved >> m_channels >> m_sampleCount;
    if (id != idText || CKvString(name.c_str()).EqualsNoCase("ERROR")) {
        error = "Error opening the sound of " + m_path + ": no sound the movie host can decode";
        return false;
    }
    if (!fields || m_channels == 0 || bytes < kHeaderBytes + m_channels * kPlaneBytes || !m_block.Map(name, bytes)) {
        error = "Error opening the sound of " + m_path + ": the movie host's shared block cannot be used";
        (void)m_connection->Command("CLOSE " + idText, nullptr);
        return false;
    }
    return true;
}

void CKvMovieHostAudioDecoder::CloseInstance() {
    m_block.Unmap();
    if (m_connection != nullptr && m_connection->IsAlive())
        (void)m_connection->Command("CLOSE " + std::to_string(m_id), nullptr);
    m_connection.reset();
}

bool CKvMovieHostAudioDecoder::ReadSamples(std::uint32_t first, std::uint32_t count, float* const* channels,
                                           CKvString& error) {
    const std::lock_guard lock(m_mutex);
    if (std::uint64_t{first} + count > m_sampleCount) return false;
    std::uint32_t done = 0;
    int restarts = 0;
    while (done < count) {
        if (m_block.GetData() == nullptr) {
            CloseInstance();
            if (!OpenInstance(error)) return false;
        }
        std::uint8_t* block = m_block.GetData();
        const std::uint32_t wanted = first + done;
        Index(block, kServed).store(kNone, std::memory_order_relaxed);  // a repeated request is answered afresh
        Index(block, kRequested).store(wanted, std::memory_order_release);
        const auto deadline = std::chrono::steady_clock::now() + CKvMovieHostVideoDecoder::GetFrameTimeout();
        bool served = false, gone = false;
        for (int pass = 0; !served && !gone; ++pass) {
            served = Index(block, kServed).load(std::memory_order_acquire) == wanted;
            if (served) break;
            if (pass % 16 == 0) {
                if (!m_connection->IsAlive()) gone = true;
                if (std::chrono::steady_clock::now() > deadline) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!served) {
            CKvMovieHostConnection::Replace(m_connection);
            CloseInstance();
            if (!gone || ++restarts > 1) {
                error = "Error reading the sound of " + m_path + ": the movie host " +
                        (gone ? "ended while decoding it" : "did not answer");
                return false;
            }
            continue;
        }
        std::uint32_t delivered = 0;
        std::memcpy(&delivered, block + kDelivered, sizeof delivered);
        if (block[kError] != 0 || delivered == 0) {
            error = "Error decoding the sound of " + m_path;
            return false;
        }
        // A plane holds no more than a request serves: a larger count would read the next plane or past the block.
        const std::uint32_t n = std::min({delivered, kPlaneFrames, count - done});
        for (std::uint32_t c = 0; c < m_channels; ++c) {
            const std::uint8_t* plane = block + kHeaderBytes + c * kPlaneBytes;
            std::memcpy(channels[c] + done, plane, n * sizeof(float));
            if (block[kBigEndian] != 0) {
                auto* words = reinterpret_cast<std::uint32_t*>(channels[c] + done);
                for (std::uint32_t i = 0; i < n; ++i) words[i] = __builtin_bswap32(words[i]);
            }
        }
        done += n;
    }
    return true;
}
