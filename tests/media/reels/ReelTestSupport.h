#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/settings/Settings.h"
#include "media/reels/Reel.h"
#include "support/TempFolder.h"

namespace reeltest {

/// A temporary folder that also stands in as the settings store the reels read, in memory.
class ReelFixture {
public:
    ReelFixture();
    ~ReelFixture();

    [[nodiscard]] CKvString Path(const std::string& name) const { return CKvString(m_folder.File(name)); }
    [[nodiscard]] const TempFolder& Folder() const { return m_folder; }
    [[nodiscard]] CKvSettings& Settings() { return m_settings; }

    /// A DPX file whose header holds the time code (BCD 0xHHMMSSFF); kUndefined leaves it unset.
    void WriteDpx(const std::string& name, std::uint32_t bcdTimeCode) const;
    void WriteText(const std::string& name, const std::string& text) const { m_folder.WriteFile(name, text); }

private:
    TempFolder m_folder;
    CKvString m_settingsText;
    CKvSettings m_settings;
};

/// BCD of hh:mm:ss:ff.
[[nodiscard]] std::uint32_t Bcd(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames);

/// A reel of the paths, in the order given, with the kind of the first.
[[nodiscard]] std::unique_ptr<CKvReel> MakeReel(const std::vector<CKvString>& paths);

/// The paths of a reel in path order.
[[nodiscard]] std::vector<std::string> PathsOf(CKvReel& reel);

}  // namespace reeltest
