#include "sound/SoundFiles.h"

#include <algorithm>

#include "media/assets/Asset.h"
#include "media/sound/AudioCache.h"
#include "timeline/mix/SpeakerLayout.h"

namespace {

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// The rate at which a stand-in counts its silent samples.
constexpr std::uint32_t kPlaceholderRate = 48000;

}  // namespace

const std::vector<std::vector<SKvPanEntry>>& CKvSoundFile::GetPanTable(const std::string& layout) {
    const std::lock_guard lock(m_panMutex);
    if (m_panBuilt && SameName(layout, m_panLayout)) return m_pan;
    const CKvSpeakerLayout speakers(layout, 1);
    const std::uint32_t channels = m_source->GetChannelCount();
    m_pan.assign(channels, {});
    for (std::uint32_t r = 0; r < channels; ++r) {
        const double x = channels <= 1 ? 0.0 : (r % 2 == 0 ? -1.0 : 1.0);
        const std::vector<double> gains = speakers.Pan(x, 1.0, 0.0);
        // At most 64 speakers take a channel.
        for (std::uint32_t s = 0; s < gains.size() && s < 64; ++s)
            if (float(gains[s]) > 1e-6f) m_pan[r].push_back({s, float(gains[s])});
    }
    m_panLayout = layout;
    m_panBuilt = true;
    return m_pan;
}

std::shared_ptr<const SKvAudioBlock> CKvSoundFile::RequestBlock(std::int64_t index) {
    CKvAudioCache* cache = GetAudioCache();
    if (!cache || m_source->IsPlaceholder() || index < 0 || index >= m_source->GetBlockCount()) return nullptr;
    const std::uint32_t size = m_source->GetBlockSize(), channels = m_source->GetChannelCount();
    CKvAudioBlock* block = cache->RequestAndWait(m_source->GetPath(), std::int32_t(index), size, channels);
    std::shared_ptr<SKvAudioBlock> copy;
    if (block->IsLoaded() && !block->IsFailed()) {
        copy = std::make_shared<SKvAudioBlock>();
        copy->channels = channels;
        copy->blockSize = size;
        const float* first = block->GetChannel(0);
        copy->samples.assign(first, first + std::size_t(size) * channels);
    }
    cache->ReleaseBlock(block);
    return copy;
}

void CKvSoundFile::Prefetch(std::int64_t index, std::int64_t priority) {
    CKvAudioCache* cache = GetAudioCache();
    if (!cache || m_source->IsPlaceholder() || index < 0 || index >= m_source->GetBlockCount()) return;
    cache->Prefetch(m_source->GetPath(), std::int32_t(index), m_source->GetBlockSize(), m_source->GetChannelCount(),
                    std::uint32_t(std::clamp<std::int64_t>(priority, 0, UINT32_MAX)));
}

CKvRef<IKvSoundFile> CKvSoundFileOpener::Open(const CKvString& path) {
    CreateAudioCache();
    auto source = MakeRef<CKvSoundSource>();
    if (!source->Open(path)) return nullptr;
    return MakeRef<CKvSoundFile>(std::move(source));
}

CKvRef<IKvSoundFile> CKvSoundFileOpener::MakePlaceholder(const CKvString& path, std::int32_t frames, double frameRate) {
    const double seconds = frameRate > 0 ? std::max(frames, 1) / frameRate : 0;
    auto source = CKvSoundSource::MakePlaceholder(path, std::uint32_t(seconds * kPlaceholderRate), kPlaceholderRate);
    return MakeRef<CKvSoundFile>(std::move(source));
}

CKvRef<IKvSoundFile> CKvSoundFileOpener::OpenShotSound(CKvAsset& asset) {
    if (!asset.CarriesAudio()) return nullptr;
    CreateAudioCache();
    asset.OpenAudio();
    CKvRef<CKvSoundSource> source = asset.FindAudio(asset.GetPath());
    if (!source) return nullptr;
    return MakeRef<CKvSoundFile>(std::move(source));
}

CKvSoundFileOpener& KvSoundFileOpener() {
    static CKvSoundFileOpener opener;
    return opener;
}
