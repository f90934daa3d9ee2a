#include "core/SystemInfo.h"

#include "core/settings/SettingsInterface.h"
#include "platform/Machine.h"

namespace {

CKvString OrUnknown(const std::string& text) {
    return CKvString(text.empty() ? std::string("(Unknown)") : text);
}

}  // namespace

std::uint64_t PhysicalMemoryMB(bool available) {
    if (!available) return platform::PhysicalMemoryBytes() >> 20;
    return (platform::AvailableMemoryBytes() + platform::ResidentBytes()) >> 20;
}

const CKvString& ComputerName() {
    static const CKvString name = OrUnknown(platform::HostName());
    return name;
}

const CKvString& DomainName() {
    static const CKvString name = OrUnknown(platform::DomainName());
    return name;
}

const CKvString& UserName() {
    static const CKvString name = OrUnknown(platform::LoginName());
    return name;
}

const CKvString& DisplayDeviceId() {
    static const CKvString id = [] {
        const auto adapter = platform::PrimaryDisplayAdapter();
        return adapter ? CKvString(adapter->id) : CKvString("Display not detectable");
    }();
    return id;
}

const CKvString& DisplayDriverName(const CKvString& deviceId) {
    (void)deviceId;
    static const CKvString driver = [] {
        const auto adapter = platform::PrimaryDisplayAdapter();
        return adapter && !adapter->driver.empty() ? CKvString(adapter->driver) : CKvString("Driver not detectable");
    }();
    return driver;
}

CKvNetworkAdapters::CKvNetworkAdapters() {
    for (const platform::NetworkInterface& item : platform::ListNetworkInterfaces()) {
        m_macs.push_back(FormatMac(item.address));
        m_descriptions.emplace_back(item.name);
    }
}

CKvString CKvNetworkAdapters::FormatMac(const std::vector<std::uint8_t>& address) {
    std::uint8_t b[6] = {};
    for (std::size_t i = 0; i < 6 && i < address.size(); ++i) b[i] = address[i];
    CKvString text;
    text.Format("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return text;
}

CKvString CKvNetworkAdapters::GetMac(std::uint32_t index) const {
    return index < m_macs.size() ? m_macs[index] : CKvString();
}

CKvString CKvNetworkAdapters::GetDescription(std::uint32_t index) const {
    return index < m_descriptions.size() ? m_descriptions[index] : CKvString();
}

void CKvNetworkAdapters::WriteToSettings(IKvSettings& settings) const {
    for (std::uint32_t i = 0; i < GetCount(); ++i) {
        CKvString prefix;
        prefix.Format("NetAdapter%u", i);
        settings.Set(prefix + ".MAC", m_macs[i]);
        settings.Set(prefix + ".Description", m_descriptions[i]);
    }
}
