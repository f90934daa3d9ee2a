#include "output/looks/VerifiedZip.h"

#include <unzip.h>
#include <zip.h>

#include <cctype>
#include <ctime>
#include <vector>

#include "core/FileSystem.h"
#include "core/Md5.h"

namespace {

constexpr std::uint32_t kBlockBytes = 65536;
constexpr std::uint32_t kArchiveAttribute = 0x20;
constexpr std::size_t kMaxEntryName = 4095;

std::string Folded(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

/// Our package digest, followed by the byte count: its last block is padded with zeros, so without the count
/// an entry cut short of trailing zero bytes would read back to the same digest.
class CDigest {
public:
    CDigest() { m_md5.Reset(); }
    void Update(const void* data, std::uint32_t length) {
        m_md5.Update(data, length);
        m_length += length;
    }
    [[nodiscard]] std::array<std::uint8_t, 16> Finish() {
        m_md5.UpdateUInt32(static_cast<std::uint32_t>(m_length));
        m_md5.UpdateUInt32(static_cast<std::uint32_t>(m_length >> 32));
        std::array<std::uint8_t, 16> out{};
        const std::uint8_t* digest = m_md5.GetDigest();
        std::copy_n(digest, out.size(), out.begin());
        return out;
    }

private:
    CKvMd5 m_md5;
    std::uint64_t m_length = 0;
};

}  // namespace

CKvVerifiedZip::~CKvVerifiedZip() {
    Abandon();
}

bool CKvVerifiedZip::Open(const CKvString& path) {
    if (m_zip && !CloseAndVerify()) m_failed = false;
    m_zip = zipOpen(path.GetText(), APPEND_STATUS_CREATE);
    if (!m_zip) return false;
    m_path = path;
    m_failed = false;
    m_digests.clear();
    return true;
}

bool CKvVerifiedZip::Add(const std::string& name, std::span<const std::uint8_t> bytes) {
    if (!m_zip) return false;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    zip_fileinfo info{};
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    info.external_fa = kArchiveAttribute;
    // A skipped entry must not leave an archive that verifies without it.
    if (bytes.size() > 0xFFFFFFFFu || zipOpenNewFileInZip(m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                                          Z_DEFLATED, Z_DEFAULT_COMPRESSION) != ZIP_OK) {
        m_failed = true;
        return false;
    }
    CDigest digest;
    digest.Update(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const bool written = zipWriteInFileInZip(m_zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    const bool closed = zipCloseFileInZip(m_zip) == ZIP_OK;
    m_digests[Folded(name)] = digest.Finish();
    if (!written || !closed) m_failed = true;
    return written && closed;
}

bool CKvVerifiedZip::Add(const std::string& name, const std::string& text) {
    return Add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool CKvVerifiedZip::CloseAndVerify() {
    if (!m_zip) return true;
    const bool closed = zipClose(m_zip, nullptr) == ZIP_OK;
    m_zip = nullptr;
    const bool verified = closed && !m_failed && Verify();
    Finish(verified);
    return verified;
}

void CKvVerifiedZip::Abandon() {
    if (!m_zip) return;
    (void)zipClose(m_zip, nullptr);
    m_zip = nullptr;
    Finish(false);
}

void CKvVerifiedZip::Finish(bool keep) {
    m_digests.clear();
    m_failed = false;
    if (!keep) (void)DeleteFile(m_path);
}

bool CKvVerifiedZip::Verify() {
    unzFile archive = unzOpen(m_path.GetText());
    if (!archive) return false;
    std::vector<std::uint8_t> block(kBlockBytes);
    bool ok = true;
    int step = unzGoToFirstFile(archive);
    while (ok && step == UNZ_OK) {
        char name[kMaxEntryName + 1] = {};
        unz_file_info info{};
        if (unzGetCurrentFileInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            ok = false;
            break;
        }
        const auto found = m_digests.find(Folded(name));
        if (found == m_digests.end()) {
            ok = std::string_view(name) == "ReadMe.txt";
        } else {
            const Digest expected = found->second;
            m_digests.erase(found);
            CDigest digest;
            if (unzOpenCurrentFile(archive) != UNZ_OK) {
                ok = false;
                break;
            }
            int read = 0;
            while ((read = unzReadCurrentFile(archive, block.data(), kBlockBytes)) > 0)
                digest.Update(block.data(), static_cast<std::uint32_t>(read));
            // Closing checks the entry's CRC once it has been read to its end.
            const bool whole = read == 0 && unzCloseCurrentFile(archive) == UNZ_OK;
            ok = whole && digest.Finish() == expected;
        }
        if (ok) step = unzGoToNextFile(archive);
    }
    unzClose(archive);
    return ok && step == UNZ_END_OF_LIST_OF_FILE && m_digests.empty();
}
