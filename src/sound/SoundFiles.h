#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "media/sound/SoundSource.h"
#include "timeline/clips/SoundFile.h"
#include "timeline/mix/MixSource.h"

/// A sound file as the timeline's clips and mix see it: the clip's side (path, identity, length) and the mix's
/// side (format, pan table, blocks from the audio cache) over one sound source. The audio cache must exist
/// while blocks are asked for. Reference counted; the mix may ask from its own thread.
class CKvSoundFile final : public IKvSoundFile, public IKvMixSource {
public:
    explicit CKvSoundFile(CKvRef<CKvSoundSource> source) : m_source(std::move(source)) {}

    [[nodiscard]] const CKvString& GetPath() const override { return m_source->GetPath(); }
    [[nodiscard]] const CKvGuid& GetGuid() const override { return m_source->GetGuid(); }
    void SetGuid(const CKvGuid& guid) override { m_source->SetGuid(guid); }
    [[nodiscard]] std::int64_t GetSampleCount() const override { return m_source->GetLength(); }
    [[nodiscard]] double GetSampleRate() const override { return m_source->GetSampleRate(); }
    [[nodiscard]] bool IsPlaceholder() const override { return m_source->IsPlaceholder(); }

    [[nodiscard]] std::uint32_t GetChannelCount() const override { return m_source->GetChannelCount(); }
    [[nodiscard]] std::int64_t GetLength() const override { return m_source->GetLength(); }
    [[nodiscard]] std::uint32_t GetBlockSize() const override { return m_source->GetBlockSize(); }
    /// Rebuilt when the layout's name changes (without regard to case): each source channel is placed left,
    /// right, left… in turn (a mono file in front) and spread over the layout's speakers.
    [[nodiscard]] const std::vector<std::vector<SKvPanEntry>>& GetPanTable(const std::string& layout) override;
    [[nodiscard]] std::shared_ptr<const SKvAudioBlock> RequestBlock(std::int64_t index) override;
    void Prefetch(std::int64_t index, std::int64_t priority) override;

    [[nodiscard]] CKvSoundSource& GetSource() const { return *m_source; }

private:
    const CKvRef<CKvSoundSource> m_source;
    std::mutex m_panMutex;  // the mix and the user interface may ask at once
    std::string m_panLayout;
    bool m_panBuilt = false;
    std::vector<std::vector<SKvPanEntry>> m_pan;
};

/// Opens sound files for the sound clips, and the sound that shots' movies carry, through the process-wide audio
/// cache, which it creates when needed.
class CKvSoundFileOpener final : public IKvSoundFileOpener, public IKvShotSoundOpener {
public:
    [[nodiscard]] CKvRef<IKvSoundFile> Open(const CKvString& path) override;
    [[nodiscard]] CKvRef<IKvSoundFile> MakePlaceholder(const CKvString& path, std::int32_t frames,
                                                       double frameRate) override;
    [[nodiscard]] CKvRef<IKvSoundFile> OpenShotSound(CKvAsset& asset) override;
};

/// The program's opener of sound files, for the composition reader and the mix of shots.
[[nodiscard]] CKvSoundFileOpener& KvSoundFileOpener();
