#include "media/movie/MovieHostCodecList.h"

#include <sstream>

#include "media/movie/MovieHostVideoDecoder.h"

std::unique_ptr<CKvCodecListOoPProxy> CKvCodecListOoPProxy::Open(CKvString& error) {
    std::unique_ptr<CKvCodecListOoPProxy> proxy(new CKvCodecListOoPProxy);
    proxy->m_connection = CKvMovieHostConnection::Get();
    proxy->m_id = CKvMovieHostVideoDecoder::NextInstanceId();
    std::string reply;
    if (!proxy->m_connection->Command("OPEN CODEC LIST " + std::to_string(proxy->m_id), &reply)) {
        error = CKvString("Could not list the codecs: ") + proxy->m_connection->DescribeSilence();
        proxy->m_connection.reset();
        return nullptr;
    }
    std::istringstream fields(reply);
    std::uint32_t id = 0;
    fields >> id >> proxy->m_count;
    if (!fields || id != proxy->m_id) {
        error = "Could not list the codecs: the movie host's answer cannot be read";
        return nullptr;
    }
    return proxy;
}

CKvCodecListOoPProxy::~CKvCodecListOoPProxy() {
    if (m_connection != nullptr && m_connection->IsAlive())
        (void)m_connection->Command("CLOSE " + std::to_string(m_id), nullptr);
}

bool CKvCodecListOoPProxy::Ask(const std::string& command, std::string& answer) {
    std::string reply;
    const std::string id = std::to_string(m_id);
    if (!m_connection->Command("CODEC LIST " + id + " " + command, &reply) || reply.rfind(id + " ", 0) != 0)
        return false;
    answer = reply.substr(id.size() + 1);
    return answer != "ERROR";
}

std::optional<SKvCodecListEntry> CKvCodecListOoPProxy::GetInfo(std::uint32_t index) {
    std::string answer;
    if (index >= m_count || !Ask("GET INFO " + std::to_string(index), answer)) return std::nullopt;
    // type component "name" version revision width height rate-limit temporal lossless "depths" "containers"
    SKvCodecListEntry entry;
    std::istringstream fields(answer);
    fields >> entry.type >> entry.component;
    const std::size_t open = answer.find('"'), close = answer.find('"', open + 1);
    if (!fields || open == std::string::npos || close == std::string::npos) return std::nullopt;
    entry.name = CKvString(answer.substr(open + 1, close - open - 1).c_str());
    std::istringstream rest(answer.substr(close + 1));
    int rate = 0, temporal = 0, lossless = 0;
    rest >> entry.version >> entry.revision >> entry.minimumWidth >> entry.minimumHeight >> rate >> temporal >>
        lossless;
    const std::size_t depthOpen = answer.find('"', close + 1), depthClose = answer.find('"', depthOpen + 1);
    if (!rest || depthClose == std::string::npos) return std::nullopt;
    entry.rateLimit = rate != 0;
    entry.temporal = temporal != 0;
    entry.lossless = lossless != 0;
    entry.depths = CKvString(answer.substr(depthOpen + 1, depthClose - depthOpen - 1).c_str());
    if (const std::size_t boxOpen = answer.find('"', depthClose + 1), boxClose = answer.find('"', boxOpen + 1);
        boxOpen != std::string::npos && boxClose != std::string::npos) {
        const std::string containers = answer.substr(boxOpen + 1, boxClose - boxOpen - 1);
        entry.mov = containers.find("mov") != std::string::npos;
        entry.avi = containers.find("avi") != std::string::npos;
    }
    return entry;
}

std::vector<SKvCodecListEntry> CKvCodecListOoPProxy::GetAll() {
    std::vector<SKvCodecListEntry> entries;
    for (std::uint32_t i = 0; i < m_count; ++i)
        if (auto entry = GetInfo(i)) entries.push_back(std::move(*entry));
    return entries;
}

bool CKvCodecListOoPProxy::CanConfigure(std::uint32_t component) {
    std::string answer;
    return Ask("CAN CONFIGURE " + std::to_string(component), answer) && answer == "1";
}
