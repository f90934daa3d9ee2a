#include "media/movie/MovieHostVideoDecoder.h"

#include <array>
#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>

#include "core/Dictionary.h"
#include "core/PathOps.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PixelFormat.h"
#include "imaging/RenderQuality.h"
#include "platform/Listing.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::size_t kHeaderBytes = 96;
// The header fields, by byte offset.
constexpr std::size_t kRequested = 0, kServed = 4, kQuality = 8, kWidth = 44, kHeight = 48, kFormat = 52,
                      kYCbCrAccepted = 84, kYCbCrServed = 85, kRepeatedChroma = 86, kError = 87, kLumaCode = 88,
                      kVideoRange = 89;

std::atomic<std::int64_t> g_frameTimeoutMs{30'000};
std::atomic<std::uint32_t> g_nextId{1};

std::atomic_ref<std::uint32_t> Index(std::uint8_t* block, std::size_t offset) {
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(block + offset));
}

template <typename T>
T Get(const std::uint8_t* block, std::size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

/// The YCbCr-to-RGB matrix of a stream's 10-bit codes (each read as code / 1023): rows R, G, B over Y', Cb, Cr
/// and 1. `luma` is the header's code of the luma coefficients (1 to 5); false for another code.
bool StreamYCbCrMatrix(std::uint8_t luma, bool videoRange, std::array<std::array<double, 4>, 3>& matrix) {
    static constexpr double kCoefficients[][2] = {
        {0.299, 0.114},    // BT.601
        {0.2126, 0.0722},  // BT.709
        {0.212, 0.087},    // SMPTE 240M
        {0.30, 0.11},      // FCC
        {0.2627, 0.0593},  // BT.2020
    };
    if (luma < 1 || luma > 5) return false;
    matrix = KvYCbCrToRgbMatrix(kCoefficients[luma - 1][0], kCoefficients[luma - 1][1], videoRange, 10);
    return true;
}

/// The reason after "<id> ERROR" in an open's answer, in the user's language: the child sends a localised-text
/// literal, or nothing.
CKvString ErrorReason(const std::string& reply) {
    const std::size_t error = reply.find(' ');
    const std::size_t at = error == std::string::npos ? reply.size() : error + 1 + 5;
    std::string reason = at < reply.size() ? reply.substr(at) : std::string();
    reason.erase(0, reason.find_first_not_of("\n\t \r"));
    reason.erase(reason.find_last_not_of("\n\t \r") + 1);
    return CKvDictionary::Instance().Translate(CKvString(reason.c_str()));
}

}  // namespace

void CKvMovieHostVideoDecoder::SetFrameTimeout(std::chrono::milliseconds timeout) {
    g_frameTimeoutMs.store(timeout.count());
}

std::chrono::milliseconds CKvMovieHostVideoDecoder::GetFrameTimeout() {
    return std::chrono::milliseconds(g_frameTimeoutMs.load());
}

std::chrono::milliseconds CKvMovieHostVideoDecoder::GetOpenTimeout(const CKvString& path) {
    platform::PathFacts facts;
    const std::uint64_t bytes = platform::QueryPath(path.GetText(), facts) ? facts.size : 0;
    return 2 * GetFrameTimeout() + std::chrono::milliseconds(bytes / 50'000);  // 50 MB a second
}

std::uint32_t CKvMovieHostVideoDecoder::NextInstanceId() {
    return g_nextId.fetch_add(1);
}

CKvMovieHostVideoDecoder::~CKvMovieHostVideoDecoder() {
    CloseInstance();
}

bool CKvMovieHostVideoDecoder::Open(const CKvString& path, CKvString& error) {
    const std::lock_guard lock(m_mutex);
    // The path goes into a command line: refuse what would end or split it.
    if (!CheckMediaPath(path, error)) return false;
    m_path = path;
    return OpenInstance(error);
}

bool CKvMovieHostVideoDecoder::OpenInstance(CKvString& error) {
    m_connection = CKvMovieHostConnection::Get();
    m_id = NextInstanceId();
    std::string reply;
    const std::string idText = std::to_string(m_id);
    if (!m_connection->Command("OPEN VIDEO DECODER " + idText + " \"" + m_path.GetText() + "\"", &reply,
                               GetOpenTimeout(m_path))) {
        error = "Error opening " + m_path + ": " + m_connection->DescribeSilence();
        CKvMovieHostConnection::Replace(m_connection);
        return false;
    }
    std::istringstream fields(reply);
    std::string id, name;
    std::size_t bytes = 0;
    fields >> id >> name;
    if (id != idText) {
        error = "Error opening " + m_path + ": the movie host's answer is for another request";
        return false;
    }
    if (CKvString(name.c_str()).EqualsNoCase("ERROR")) {
        const CKvString reason = ErrorReason(reply);
        error = "Error opening " + m_path + (reason.IsEmpty() ? CKvString() : ": " + reason);
        return false;
    }
    int sound = 0, decodedByHost = 0;
    fields >> bytes >> m_frameCount >> m_frameRate >> sound >> m_created >> m_modified >> decodedByHost;
    m_hasSound = sound != 0;
    if (!fields || name.rfind("Tintara", 0) != 0 || bytes < kHeaderBytes) {
        error = "Error opening " + m_path + ": the movie host's answer cannot be read";
        return false;
    }
    if (!m_blockMap.Map(name, bytes)) {
        error = "Error opening " + m_path + ": the movie host's shared block cannot be mapped";
        (void)m_connection->Command("CLOSE " + idText, nullptr);
        return false;
    }
    m_block = m_blockMap.GetData();
    m_blockBytes = bytes;
    return true;
}

void CKvMovieHostVideoDecoder::CloseInstance() {
    m_blockMap.Unmap();
    m_block = nullptr;
    m_blockBytes = 0;
    if (m_connection != nullptr && m_connection->IsAlive())
        (void)m_connection->Command("CLOSE " + std::to_string(m_id), nullptr);
    m_connection.reset();
}

CKvMovieHostVideoDecoder::EWait CKvMovieHostVideoDecoder::Request(std::uint32_t index, const CKvRenderQuality& quality,
                                                                  bool ycbcrAccepted) {
    // The child is idle (served equals requested) and reads none of this until one of the two words changes.
    std::memcpy(m_block + kQuality, &quality, sizeof quality);  // its in-memory form is the protocol's
    m_block[kYCbCrAccepted] = ycbcrAccepted ? 1 : 0;
    // The served index is reset next, after the request's fields: a request for the frame served last is
    // answered again, from this request's fields and not the previous one's.
    Index(m_block, kServed).store(kNone, std::memory_order_release);
    Index(m_block, kRequested).store(index, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + GetFrameTimeout();
    for (int pass = 0;; ++pass) {
        if (Index(m_block, kServed).load(std::memory_order_acquire) == index) return EWait::Served;
        if (pass % 16 == 0) {
            if (!m_connection->IsAlive()) return EWait::ChildGone;
            if (std::chrono::steady_clock::now() > deadline) return EWait::TimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::unique_ptr<CKvImageBuffer> CKvMovieHostVideoDecoder::ReadFrame(std::uint32_t index, CKvString& error,
                                                                    const CKvRenderQuality* quality,
                                                                    bool ycbcrAccepted) {
    const CKvRenderQuality full;
    const std::lock_guard lock(m_mutex);
    if (index >= m_frameCount) {
        error = "Frame " + CKvString::FromInt64(index) + " is beyond the end of " + m_path;
        return nullptr;
    }
    // A child that dies during the read is started again once; a frame that kills it twice is an error.
    for (int attempt = 0;; ++attempt) {
        if (m_block == nullptr) {
            CloseInstance();
            if (!OpenInstance(error)) return nullptr;
        }
        const EWait outcome = Request(index, quality != nullptr ? *quality : full, ycbcrAccepted);
        if (outcome == EWait::Served) break;
        CKvMovieHostConnection::Replace(m_connection);  // a hung child is stopped, a dead one reaped
        CloseInstance();
        if (outcome == EWait::TimedOut) {
            error = "Error reading frame " + CKvString::FromInt64(index) + " of " + m_path +
                    ": the movie host did not answer";
            return nullptr;
        }
        if (attempt == 1) {
            error = "Error reading frame " + CKvString::FromInt64(index) + " of " + m_path +
                    ": the movie host ended while decoding it";
            return nullptr;
        }
    }
    if (m_block[kError] != 0) {
        error = "Error decoding frame " + CKvString::FromInt64(index) + " of " + m_path;
        return nullptr;
    }
    const auto width = Get<std::uint32_t>(m_block, kWidth), height = Get<std::uint32_t>(m_block, kHeight);
    const auto layout = Get<std::int32_t>(m_block, kFormat);
    const auto precision = Get<std::int32_t>(m_block, kFormat + 4);
    const auto order = Get<std::int32_t>(m_block, kFormat + 8);
    if ((layout != 256 && layout != 768 && layout != 1024) || precision < 0 || precision > 6) {
        error = "Error reading frame " + CKvString::FromInt64(index) + " of " + m_path + ": unknown pixel format";
        return nullptr;
    }
    const CKvPixelFormat format(static_cast<EPixelLayout>(layout), static_cast<EPixelPrecision>(precision),
                                order == 0 ? EChannelOrder::Bgr : EChannelOrder::Rgb, m_block[kFormat + 12] != 0,
                                m_block[kFormat + 13] != 0);
    const std::uint64_t lineBytes = format.LineBytes64(width);
    if (format.ImageBytes(width, height) > m_blockBytes - kHeaderBytes) {
        error = "Error reading frame " + CKvString::FromInt64(index) + " of " + m_path +
                ": the picture does not fit its block";
        return nullptr;
    }
    std::unique_ptr<CKvImageBuffer> image = CKvImageBuffer::Create(width, height, format);
    if (image == nullptr || image->GetWidth() != width) {
        error = "Out of memory for frame " + CKvString::FromInt64(index) + " of " + m_path;
        return nullptr;
    }
    // Rows in the block are top first, as the buffer's row table is.
    std::uint8_t* const* rows = image->GetWritableRows();
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(rows[row], m_block + kHeaderBytes + row * lineBytes, lineBytes);
    // The timeline keeps a colour space and a white balance per file format; movies are filed as "QuickTime".
    image->GetMetadata().Add("Src.FileFormat", "QuickTime");
    if (m_block[kYCbCrServed] != 0) {
        // The stream's own matrix and range when the child names them, else the coefficients of our settings.
        std::array<std::array<double, 4>, 3> matrix;
        if (StreamYCbCrMatrix(m_block[kLumaCode], m_block[kVideoRange] != 0, matrix))
            image->SetYCbCrMatrix(matrix);
        else
            image->SetYCbCrMatrix();
        if (m_block[kRepeatedChroma] != 0) image->Attributes().repeatedChroma = 1;
    }
    return image;
}
