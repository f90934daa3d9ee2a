#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/String.h"
#include "media/movie/MovieHostConnection.h"

/// One video codec that the movie host can write movies with, as its codec list describes it.
struct SKvCodecListEntry {
    std::uint32_t type = 0;       ///< four characters, the first in the top byte
    std::uint32_t component = 0;  ///< what "CAN CONFIGURE" and "CONFIGURE" take
    CKvString name;               ///< what a profile's "VideoCodecName" holds
    std::int32_t version = 0, revision = 0, minimumWidth = 0, minimumHeight = 0;
    bool rateLimit = false, temporal = false, lossless = false;
    CKvString depths;             ///< "24" or "24,32": with alpha
    bool mov = true, avi = true;  ///< the containers it goes into; both when the movie host does not say
};

/// The movie host's list of the video codecs it writes, seen from the main program: opened with
/// "OPEN CODEC LIST", asked with "CODEC LIST" and closed with "CLOSE". One thread at a time.
class CKvCodecListOoPProxy {
public:
    /// Null with the reason when the movie host does not answer.
    [[nodiscard]] static std::unique_ptr<CKvCodecListOoPProxy> Open(CKvString& error);
    ~CKvCodecListOoPProxy();
    CKvCodecListOoPProxy(const CKvCodecListOoPProxy&) = delete;
    CKvCodecListOoPProxy& operator=(const CKvCodecListOoPProxy&) = delete;

    [[nodiscard]] std::uint32_t GetCount() const { return m_count; }
    /// The codec at a 0-based index, in byte order of the names; none past the list or without an answer.
    [[nodiscard]] std::optional<SKvCodecListEntry> GetInfo(std::uint32_t index);
    /// Every codec, in order.
    [[nodiscard]] std::vector<SKvCodecListEntry> GetAll();
    /// Whether the codec keeps settings of its own that a dialog edits.
    [[nodiscard]] bool CanConfigure(std::uint32_t component);

private:
    CKvCodecListOoPProxy() = default;
    [[nodiscard]] bool Ask(const std::string& command, std::string& answer);

    std::shared_ptr<CKvMovieHostConnection> m_connection;
    std::uint32_t m_id = 0;
    std::uint32_t m_count = 0;
};
