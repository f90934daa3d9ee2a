#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/Error.h"
#include "timeline/clips/MediaClip.h"
#include "timeline/clips/SoundFile.h"

class CKvXMLReader;

/// What a sound element's reader shares with the other sound elements of one composition file.
struct SKvSoundReadContext {
    IKvSoundFileOpener* opener = nullptr;                  // borrowed; required
    CKvString fileFolder;                                  // the folder of the composition file, with a trailing '/'
    CKvString projectFolder;                               // the current project folder; empty for none
    std::vector<CKvRef<IKvSoundFile>>* sources = nullptr;  // read so far; may be null
    const std::unordered_map<CKvString, CKvRef<IKvSoundFile>>* byGuid = nullptr;  // by GUID text; may be null
};

/// A clip of a sound track: a sound file played from `-offsetFrames` on, at the clip's volume (dB).
class CKvSoundClip : public CKvMediaClip {
public:
    /// A duration of -1 plays the whole source. `projectFolder` tells whether the source lies in the project.
    CKvSoundClip(std::int32_t position, CKvRef<IKvSoundFile> source, double frameRate, std::int32_t duration,
                 const CKvString& projectFolder = CKvString());

    [[nodiscard]] EKvClipKind GetKind() const override { return EKvClipKind::Sound; }
    [[nodiscard]] std::unique_ptr<CKvClip> Clone(bool shareData) const override;
    [[nodiscard]] std::int32_t GetHeadRoom() const override { return -m_offsetFrames; }
    [[nodiscard]] std::int32_t GetTailRoom() const override { return m_offsetFrames + m_sourceLength - m_duration; }
    void SetFrameRate(double frameRate) override;
    /// Follows a move of the project folder ("Timeline.ProjectPath"): a source that lay in the old one is opened
    /// again at the same place in the new one (a silent stand-in as long as the clip when it is not there), with
    /// the old source's GUID; then the source counts as in or outside the new folder.
    void Reload() override;
    /// The same against the given project folder (empty for none).
    void Reload(const CKvString& projectFolder);
    /// The "sound" element. A file inside the current project folder ("Timeline.ProjectPath"), which the
    /// timeline's element names, is written relative to it.
    void WriteXml(CKvString& out, std::uint32_t indent) const override;
    [[nodiscard]] std::uint64_t GetSizeInBytes() const override { return sizeof(*this); }
    void TrimHead(std::int32_t frames) override { m_offsetFrames -= frames; }
    void ShiftSource(std::int32_t frames) override { m_offsetFrames += frames; }
    [[nodiscard]] std::int32_t GetSourceIn() const override { return -m_offsetFrames; }
    [[nodiscard]] std::int32_t GetSourceOut() const override { return m_duration - m_offsetFrames; }
    void SetSourceIn(std::int32_t frame) override;
    void SetSourceOut(std::int32_t frame) override;
    [[nodiscard]] std::int32_t GetSourceOffset() const override { return m_offsetFrames; }

    /// Reads a "sound" element whose start tag was just read. Null and no error for an element without
    /// children; null with a report on failure.
    [[nodiscard]] static std::unique_ptr<CKvSoundClip> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error,
                                                               const SKvSoundReadContext& context, double frameRate);

    [[nodiscard]] IKvSoundFile& GetSource() const { return *m_source; }
    void SetSource(CKvRef<IKvSoundFile> source);
    [[nodiscard]] bool IsSourceMissing() const { return m_source && m_source->IsPlaceholder(); }
    [[nodiscard]] std::int32_t GetSourceLength() const { return m_sourceLength; }
    [[nodiscard]] std::int32_t GetOffsetFrames() const { return m_offsetFrames; }
    void SetOffsetFrames(std::int32_t frames) { m_offsetFrames = frames; }
    /// The project folder the source lies in, which a move of the project folder follows (empty: none).
    void SetProjectFolder(const CKvString& folder);

private:
    CKvSoundClip(const CKvSoundClip& source) = default;

    CKvRef<IKvSoundFile> m_source;           // never null
    std::int32_t m_sourceLength = 0;         // frames of the source at the clip's rate
    std::int32_t m_projectPrefixLength = 0;  // of the source path, 0 when outside the project
    std::int32_t m_offsetFrames = 0;         // the source's first frame lies this many frames after the clip's start
};
