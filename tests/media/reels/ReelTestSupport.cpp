#include "media/reels/ReelTestSupport.h"

#include "formats/DpxHeader.h"
#include "media/reels/ReelTimeCode.h"

namespace reeltest {

ReelFixture::ReelFixture() : m_settings(&m_settingsText, "values", false) {
    SetReelSettings(&m_settings);
}

ReelFixture::~ReelFixture() {
    SetReelSettings(nullptr);
}

void ReelFixture::WriteDpx(const std::string& name, std::uint32_t bcdTimeCode) const {
    CKvDpxHeader header;
    header.timeCode = bcdTimeCode;
    const std::vector<std::uint8_t> bytes = header.Serialize();
    m_folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
}

std::uint32_t Bcd(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames) {
    auto two = [](unsigned v) { return (v / 10) << 4 | (v % 10); };
    return two(hours) << 24 | two(minutes) << 16 | two(seconds) << 8 | two(frames);
}

std::unique_ptr<CKvReel> MakeReel(const std::vector<CKvString>& paths) {
    auto first = std::make_unique<CKvReelSequence>(paths.front());
    auto reel = std::make_unique<CKvReel>(first->GetSequencePath(), first->GetKind());
    reel->AddSequence(std::move(first));
    for (std::size_t i = 1; i < paths.size(); ++i) reel->AddSequence(std::make_unique<CKvReelSequence>(paths[i]));
    return reel;
}

std::vector<std::string> PathsOf(CKvReel& reel) {
    std::vector<std::string> paths;
    for (std::uint32_t i = 0; i < reel.GetSequenceCount(); ++i) paths.push_back(reel.GetSequence(i)->GetPath().Str());
    return paths;
}

}  // namespace reeltest
