#include "media/sound/SoundSource.h"

#include <algorithm>
#include <cmath>

#include "core/Path.h"
#include "core/settings/Settings.h"
#include "media/sound/AudioCache.h"

namespace {

/// The reel metadata file of a sound, as reels keep theirs beside the material.
std::unique_ptr<CKvSettings> MetadataStoreFor(const CKvString& path) {
    return std::make_unique<CKvSettings>(path + ".reel", CKvString("MetaData"), true);
}

}  // namespace

CKvSoundSource::CKvSoundSource() {
    m_guid.Generate();
}

CKvSoundSource::~CKvSoundSource() = default;

bool CKvSoundSource::LoadMetadata() {
    if (m_placeholder || m_metadata == nullptr) return false;
    m_metadataLoaded = true;
    return m_metadata->Load();
}

CKvRef<CKvSoundSource> CKvSoundSource::MakePlaceholder(const CKvString& path, std::uint32_t length,
                                                       std::uint32_t sampleRate) {
    auto source = MakeRef<CKvSoundSource>();
    source->m_placeholder = true;
    source->m_path = path;
    source->m_fileName = ::GetFileName(path);
    source->m_sampleRate = std::max(sampleRate, 1u);
    source->m_length = length;
    source->m_metadata = MetadataStoreFor(path);
    source->m_metadataLoaded = true;
    return source;
}

bool CKvSoundSource::Open(const CKvString& path) {
    CKvAudioCache* cache = GetAudioCache();
    if (!m_path.IsEmpty() || !cache) return false;
    CKvAudioFileReader* reader = nullptr;
    if (!cache->ProbeFile(path, nullptr, nullptr, &reader)) return false;
    m_path = path;
    m_fileName = ::GetFileName(path);
    m_metadata = MetadataStoreFor(path);
    m_sampleRate = reader->GetSampleRate();
    m_bitsPerSample = reader->GetBitsPerSample();
    m_channels = reader->GetChannelCount();
    m_length = reader->GetLength();
    m_blockSize = std::max(reader->GetBlockSize(), 1u);
    m_blockCount = std::uint32_t((std::uint64_t(m_length) + m_blockSize - 1) / m_blockSize);
    cache->ReleaseReader(path);
    return true;
}

std::int64_t CKvSoundSource::SamplesForFrames(double fps) const {
    if (m_sampleRate == 0) return 1;
    const double frames = std::ceil(double(m_length) * fps / m_sampleRate - fps * 0.005);
    return std::max<std::int64_t>(std::int64_t(frames), 1);
}
