#include "VideoDecoderInstance.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Listing.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// The header fields, by byte offset.
constexpr std::size_t kRequested = 0, kServed = 4, kWidth = 44, kHeight = 48, kFormat = 52, kYCbCrAccepted = 84,
                      kYCbCrPixels = 85, kChromaMarker = 86, kError = 87, kLumaCode = 88, kVideoRange = 89;

std::atomic_ref<std::uint32_t> Index(std::uint8_t* block, std::size_t offset) {
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(block + offset));
}

template <typename T>
void Put(std::uint8_t* block, std::size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}

/// Seconds since 1970 as a signed 32-bit decimal (the low half), -1 when unknown.
std::string FileTime(std::int64_t seconds) {
    return std::to_string(static_cast<std::int32_t>(seconds));
}

/// A rate with up to 15 decimals and no trailing zeros.
std::string RateText(double rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15f", rate);
    std::string result = text;
    result.erase(result.find_last_not_of('0') + 1);
    if (!result.empty() && result.back() == '.') result.pop_back();
    return result;
}

}  // namespace

CKvVideoDecoderOoPInstance::~CKvVideoDecoderOoPInstance() {
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_worker.join();
    }
}

std::unique_ptr<CKvVideoDecoderOoPInstance> CKvVideoDecoderOoPInstance::Create(std::uint32_t id,
                                                                               const std::string& path,
                                                                               std::string& error) {
    std::unique_ptr<CKvVideoDecoderOoPInstance> instance(new CKvVideoDecoderOoPInstance);
    std::shared_ptr<CKvSharedMovie> movie = AcquireSharedMovie(path, error);
    if (movie == nullptr || !instance->m_decoder.Open(std::move(movie), error)) return nullptr;
    const CKvMovieDecoder& decoder = instance->m_decoder;
    const std::uint64_t bytes = kHeaderBytes + decoder.ImageBytes();
    if (bytes > 0xFFFFFFFFu || !instance->m_block.Create(static_cast<std::size_t>(bytes))) {
        error = "$$$/OoPInstances/Errors/SharedMemoryError=Shared memory allocation failed.";
        return nullptr;
    }
    std::uint8_t* block = instance->m_block.GetData();
    Put<std::uint32_t>(block, kRequested, kNone);
    Put<std::uint32_t>(block, kServed, kNone);
    Put<std::uint32_t>(block, kWidth, decoder.GetWidth());
    Put<std::uint32_t>(block, kHeight, decoder.GetHeight());
    // The pixel format: layout, precision, channel order, little endian, top to bottom, size, line stride. The
    // 8-bit and the 16-bit RGBA formats come in BGRA order.
    const SKvMoviePixelFormat& format = decoder.GetDeliveryFormat();
    const bool bgra = format.code == EKvMoviePixelCode::Argb32 || format.code == EKvMoviePixelCode::B64a;
    Put<std::int32_t>(block, kFormat, format.alpha ? 1024 : 768);
    Put<std::int32_t>(block, kFormat + 4, format.precision);
    Put<std::int32_t>(block, kFormat + 8, bgra ? 0 : 1);
    block[kFormat + 12] = 0;
    block[kFormat + 13] = 1;
    Put<std::uint64_t>(block, kFormat + 16, decoder.ImageBytes());
    Put<std::uint32_t>(block, kFormat + 24, decoder.LineBytes());
    Put<std::uint32_t>(block, kYCbCrAccepted, 1);

    // The same times that the main program's own readers give the file: its birth where the file system keeps
    // one, else its last status change.
    platform::PathFacts facts;
    std::int64_t created = -1, modified = -1;
    if (platform::QueryPath(path, facts)) {
        created = facts.creationTime;
        modified = facts.modificationTime;
    }
    instance->m_reply = std::to_string(id) + " " + instance->m_block.GetName() + " " + std::to_string(bytes) + " " +
                        std::to_string(decoder.GetFrameCount()) + " " + RateText(decoder.GetFrameRate()) + " " +
                        (decoder.HasSound() ? "1" : "0") + " " + FileTime(created) + " " + FileTime(modified) + " 0";
    CKvVideoDecoderOoPInstance* raw = instance.get();
    instance->m_worker = std::jthread([raw](const std::stop_token& stop) { raw->Run(stop); });
    return instance;
}

void CKvVideoDecoderOoPInstance::Run(const std::stop_token& stop) {
    std::uint8_t* block = m_block.GetData();
    while (!stop.stop_requested()) {
        const std::uint32_t index = Index(block, kRequested).load(std::memory_order_acquire);
        if (index == Index(block, kServed).load(std::memory_order_relaxed) || index >= m_decoder.GetFrameCount()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        ServeFrame(index);
        Index(block, kServed).store(index, std::memory_order_release);
    }
}

void CKvVideoDecoderOoPInstance::ServeFrame(std::uint32_t index) {
    std::uint8_t* block = m_block.GetData();
    block[kError] = 0;
    SKvDeliveredForm form;
    if (!m_decoder.ReadFrame(index, block[kYCbCrAccepted] != 0, block + kHeaderBytes, form)) block[kError] = 1;
    // YCbCr pixels name the stream's matrix and range in two bytes that older readers leave alone; a reader that
    // does not look at them converts by its own coefficients.
    block[kYCbCrPixels] = form.ycbcr ? 1 : 0;
    block[kChromaMarker] = form.ycbcr && form.repeatedChroma ? 1 : 0;
    block[kLumaCode] = form.ycbcr ? static_cast<std::uint8_t>(form.luma) : 0;
    block[kVideoRange] = form.ycbcr && form.videoRange ? 1 : 0;
}
