#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "media/assets/AssetList.h"
#include "media/assets/ReelTable.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/clips/SoundFile.h"
#include "timeline/clips/Track.h"
#include "timeline/commandline/CommandLineMedia.h"

namespace cmdtest {

/// Movies and sound files known by name, as the movie host would report them.
class CFakeMedia : public IKvCommandLineMedia, public IKvSoundFileOpener {
public:
    bool ProbeMovie(const CKvString& path, SKvMovieFacts& facts, CKvString& error) override;
    bool ProbeSound(const CKvString& path, SKvSoundFacts& facts) override;
    CKvRef<IKvSoundFile> Open(const CKvString& path) override;
    CKvRef<IKvSoundFile> MakePlaceholder(const CKvString& path, std::int32_t frames, double frameRate) override;

    std::map<std::string, SKvMovieFacts> movies;  // by file name
    std::map<std::string, SKvSoundFacts> sounds;  // by file name
};

/// A temporary folder that is the current folder while the fixture lives.
class CCurrentFolder {
public:
    CCurrentFolder();
    ~CCurrentFolder();
    [[nodiscard]] const TempFolder& Folder() const { return m_folder; }
    [[nodiscard]] CKvString Path(const std::string& name) const { return CKvString(m_folder.File(name).c_str()); }
    /// DPX frames name.first to name.last, each with an empty header.
    void WriteSequence(const std::string& stem, int first, int last, int digits) const;
    void WriteFile(const std::string& name, const std::string& bytes = "x") const { m_folder.WriteFile(name, bytes); }

private:
    TempFolder m_folder;
    std::string m_previous;
};

struct SLoadedTimeline {
    std::unique_ptr<CKvTimeline> timeline;
    /// The tracks of one kind, bottom first.
    [[nodiscard]] std::vector<const CKvTrack*> Tracks(EKvClipKind kind) const;
};

/// A composition document read the way the composition reader reads it: its version and rate, its assets, and each
/// timeline through the timeline reader.
struct SLoadedComposition {
    std::int32_t version = 0;
    double frameRate = 0;
    CKvAssetList assets;
    std::vector<SLoadedTimeline> timelines;
    std::unique_ptr<CKvError> error;  // of the first timeline that had something to report
};
[[nodiscard]] std::unique_ptr<SLoadedComposition> LoadComposition(const CKvString& text, CFakeMedia& media);

/// The text of the first element `tag` of the document, or empty.
[[nodiscard]] std::string ValueOf(const CKvString& text, const std::string& tag);

}  // namespace cmdtest
