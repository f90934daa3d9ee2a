#include "AudioDecoderInstance.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
// The header fields, by byte offset.
constexpr std::size_t kRequested = 0, kServed = 4, kRate = 8, kChannels = 12, kBlockLength = 20, kDelivered = 24,
                      kBigEndian = 28, kError = 29;

std::atomic_ref<std::uint32_t> Index(std::uint8_t* block, std::size_t offset) {
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(block + offset));
}

void PutU32(std::uint8_t* block, std::size_t offset, std::uint32_t value) {
    std::memcpy(block + offset, &value, sizeof value);
}

}  // namespace

CKvAudioDecoderOoPInstance::~CKvAudioDecoderOoPInstance() {
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_worker.join();
    }
}

std::unique_ptr<CKvAudioDecoderOoPInstance> CKvAudioDecoderOoPInstance::Create(std::uint32_t id,
                                                                               const std::string& path) {
    std::unique_ptr<CKvAudioDecoderOoPInstance> instance(new CKvAudioDecoderOoPInstance);
    std::string error;
    instance->m_movie = AcquireSharedMovie(path, error);
    const CKvSharedMovie* movie = instance->m_movie.get();
    if (movie == nullptr || !movie->HasSound() ||
        !instance->m_block.Create(kHeaderBytes + movie->GetChannelCount() * kPlaneBytes))
        return nullptr;
    std::uint8_t* block = instance->m_block.GetData();
    PutU32(block, kRequested, kNone);
    PutU32(block, kServed, kNone);
    PutU32(block, kRate, movie->GetSampleRate());
    PutU32(block, kChannels, movie->GetChannelCount());
    PutU32(block, kBlockLength, kBlockFrames);
    block[kBigEndian] = 0;
    instance->m_reply = std::to_string(id) + " " + instance->m_block.GetName() + " " +
                        std::to_string(instance->m_block.GetSize()) + " " + std::to_string(movie->GetSampleRate()) +
                        " 0 " + std::to_string(movie->GetChannelCount()) + " " +
                        std::to_string(movie->GetSampleCount());
    CKvAudioDecoderOoPInstance* raw = instance.get();
    instance->m_worker = std::jthread([raw](const std::stop_token& stop) { raw->Run(stop); });
    return instance;
}

void CKvAudioDecoderOoPInstance::Run(const std::stop_token& stop) {
    std::uint8_t* block = m_block.GetData();
    const std::uint32_t samples = m_movie->GetSampleCount();
    std::vector<float*> planes(m_movie->GetChannelCount());
    for (std::size_t c = 0; c < planes.size(); ++c)
        planes[c] = reinterpret_cast<float*>(block + kHeaderBytes + c * kPlaneBytes);
    while (!stop.stop_requested()) {
        const std::uint32_t first = Index(block, kRequested).load(std::memory_order_acquire);
        if (first == Index(block, kServed).load(std::memory_order_relaxed) || first >= samples) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        block[kError] = 0;
        const std::uint32_t delivered =
            m_movie->ReadSound(first, std::min(kBlockFrames, samples - first), planes.data());
        PutU32(block, kDelivered, delivered);
        if (delivered == 0) block[kError] = 1;
        Index(block, kServed).store(first, std::memory_order_release);
    }
}
