#include "composition/PlaceholderSound.h"

#include <algorithm>

namespace {

/// A silent file of a known length that stands in for one that is missing.
class CKvPlaceholderSoundFile : public IKvSoundFile {
public:
    static constexpr double kSampleRate = 48000.0;  // samples per second of the stand-in

    CKvPlaceholderSoundFile(const CKvString& path, std::int64_t samples) : m_path(path), m_samples(samples) {}

    [[nodiscard]] const CKvString& GetPath() const override { return m_path; }
    [[nodiscard]] const CKvGuid& GetGuid() const override { return m_guid; }
    void SetGuid(const CKvGuid& guid) override { m_guid = guid; }
    [[nodiscard]] std::int64_t GetSampleCount() const override { return m_samples; }
    [[nodiscard]] double GetSampleRate() const override { return kSampleRate; }
    [[nodiscard]] bool IsPlaceholder() const override { return true; }

private:
    CKvString m_path;
    CKvGuid m_guid;
    std::int64_t m_samples;
};

}  // namespace

CKvRef<IKvSoundFile> CKvPlaceholderSoundOpener::MakePlaceholder(const CKvString& path, std::int32_t frames,
                                                                double frameRate) {
    const double seconds = frameRate > 0 ? std::max(frames, 1) / frameRate : 0;
    return MakeRef<CKvPlaceholderSoundFile>(path,
                                            static_cast<std::int64_t>(seconds * CKvPlaceholderSoundFile::kSampleRate));
}
