#pragma once

#include <cstdint>
#include <memory>

#include "core/Guid.h"
#include "core/SharedObject.h"
#include "core/String.h"

class CKvSettings;

/// One sound file as the timeline plays it: its path, format, length and how it is cut into cache blocks. It
/// holds no samples; those live in the audio cache. Shared by the timeline's source list and the sound clips.
class CKvSoundSource : public CKvSharedObject {
public:
    /// An empty source that waits for Open.
    CKvSoundSource();
    /// A silent stand-in for a file that could not be opened, `length` frames at `sampleRate`; never read or
    /// mixed.
    [[nodiscard]] static CKvRef<CKvSoundSource> MakePlaceholder(const CKvString& path, std::uint32_t length,
                                                                std::uint32_t sampleRate = 1);

    /// Reads the file's format through the audio cache, which must exist. False when the source was opened
    /// before or no reader takes the file.
    [[nodiscard]] bool Open(const CKvString& path);

    /// Reads the file's reel metadata (the path followed by ".reel") again; nothing for a placeholder. False
    /// when there is no such file or it does not parse.
    bool LoadMetadata();
    /// The reel metadata of the file: empty until `LoadMetadata`; null before `Open` of a source that is no
    /// placeholder.
    [[nodiscard]] const CKvSettings* GetMetadata() const { return m_metadata.get(); }
    [[nodiscard]] bool IsMetadataLoaded() const { return m_metadataLoaded; }

    /// The frames at `fps` that the samples cover, five milliseconds allowed for; at least 1.
    [[nodiscard]] std::int64_t SamplesForFrames(double fps) const;

    [[nodiscard]] const CKvGuid& GetGuid() const { return m_guid; }
    void SetGuid(const CKvGuid& guid) { m_guid = guid; }
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    [[nodiscard]] const CKvString& GetFileName() const { return m_fileName; }
    [[nodiscard]] bool IsPlaceholder() const { return m_placeholder; }
    [[nodiscard]] std::uint32_t GetSampleRate() const { return m_sampleRate; }
    /// 0 for the sound of movies.
    [[nodiscard]] std::uint32_t GetBitsPerSample() const { return m_bitsPerSample; }
    [[nodiscard]] std::uint32_t GetChannelCount() const { return m_channels; }
    /// Sample frames.
    [[nodiscard]] std::uint32_t GetLength() const { return m_length; }
    /// Sample frames per cache block.
    [[nodiscard]] std::uint32_t GetBlockSize() const { return m_blockSize; }
    [[nodiscard]] std::uint32_t GetBlockCount() const { return m_blockCount; }

protected:
    ~CKvSoundSource() override;

private:
    CKvGuid m_guid;
    CKvString m_path;
    CKvString m_fileName;
    bool m_placeholder = false;
    std::uint32_t m_sampleRate = 0;  // Hz
    std::uint32_t m_bitsPerSample = 0;
    std::uint32_t m_channels = 0;
    std::uint32_t m_length = 0;
    std::uint32_t m_blockSize = 0;
    std::uint32_t m_blockCount = 0;
    std::unique_ptr<CKvSettings> m_metadata;  // bound to the ".reel" file beside the sound, root "MetaData"
    bool m_metadataLoaded = false;
};
