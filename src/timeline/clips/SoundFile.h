#pragma once

#include <cstdint>

#include "core/Guid.h"
#include "core/SharedObject.h"
#include "core/String.h"

class CKvAsset;

/// What a sound clip needs of its sound source: the file, its identity and its length. The media layer's sound
/// sources implement it; reference counted, shared by the clips that play one file.
class IKvSoundFile : public CKvSharedObject {
public:
    [[nodiscard]] virtual const CKvString& GetPath() const = 0;
    [[nodiscard]] virtual const CKvGuid& GetGuid() const = 0;
    virtual void SetGuid(const CKvGuid& guid) = 0;
    [[nodiscard]] virtual std::int64_t GetSampleCount() const = 0;
    [[nodiscard]] virtual double GetSampleRate() const = 0;
    /// A stand-in for a file that could not be read.
    [[nodiscard]] virtual bool IsPlaceholder() const = 0;

protected:
    ~IKvSoundFile() override = default;
};

/// Opens sound files for the sound clips; the media layer provides it.
class IKvSoundFileOpener {
public:
    virtual ~IKvSoundFileOpener() = default;
    /// Null when the file cannot be read.
    [[nodiscard]] virtual CKvRef<IKvSoundFile> Open(const CKvString& path) = 0;
    /// A silent stand-in for a missing file, `frames` long at `frameRate`.
    [[nodiscard]] virtual CKvRef<IKvSoundFile> MakePlaceholder(const CKvString& path, std::int32_t frames,
                                                               double frameRate) = 0;
};

/// Opens the sound that a shot's source carries (a movie's own audio) for the timeline's mix; the sound layer
/// provides it. Any thread may call it.
class IKvShotSoundOpener {
public:
    virtual ~IKvShotSoundOpener() = default;
    /// The mix's side of the asset's sound under its own name; null when the asset carries none.
    [[nodiscard]] virtual CKvRef<IKvSoundFile> OpenShotSound(CKvAsset& asset) = 0;
};

/// Installs the program's opener of shots' sound (null: shots are silent). The opener outlives its use.
void KvSetShotSoundOpener(IKvShotSoundOpener* opener);
[[nodiscard]] IKvShotSoundOpener* KvGetShotSoundOpener();

/// Installs the program's opener of sound files, with which sound clips open their file again when the project
/// folder moves (null: they keep the source they have). The opener outlives its use.
void KvSetSoundFileOpener(IKvSoundFileOpener* opener);
[[nodiscard]] IKvSoundFileOpener* KvGetSoundFileOpener();

/// The frames that a source's samples cover at the rate: up to the next whole frame once 5 ms are allowed for, so
/// that a file a few samples longer than its picture does not gain a frame; at least 1.
[[nodiscard]] std::int32_t SoundFramesAt(const IKvSoundFile& source, double frameRate);
