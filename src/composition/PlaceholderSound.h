#pragma once

#include "core/Guid.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "timeline/clips/SoundFile.h"

/// Opens no sound file: every sound clip of a composition read with it keeps its element on a silent stand-in
/// of the clip's length, so that a composition read where no sound files can be opened saves again unchanged.
/// The composition reads with it when its caller gives no opener.
class CKvPlaceholderSoundOpener : public IKvSoundFileOpener {
public:
    [[nodiscard]] CKvRef<IKvSoundFile> Open(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvRef<IKvSoundFile> MakePlaceholder(const CKvString& path, std::int32_t frames,
                                                       double frameRate) override;
};
