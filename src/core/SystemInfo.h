#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"

class IKvSettings;

// What the machine is: memory, names, display adapter and network adapters. The log header writes most of it;
// the names travel to remote peers and into batch jobs. The name and display texts are computed once.

/// Without available: the physical memory this process may use (the smaller of the RAM and its cgroup's limit),
/// in MiB. With it: the memory free for this process now plus what it holds already, in MiB.
[[nodiscard]] std::uint64_t PhysicalMemoryMB(bool available);
/// The host name; "(Unknown)" when it cannot be read.
[[nodiscard]] const CKvString& ComputerName();
/// The NIS domain or the DNS domain of the host; "(Unknown)" when there is none.
[[nodiscard]] const CKvString& DomainName();
/// The login name of the user; "(Unknown)" when it is not known.
[[nodiscard]] const CKvString& UserName();
/// "PCI\VEN_xxxx&DEV_yyyy" of the primary display adapter; "Display not detectable" when there is none.
[[nodiscard]] const CKvString& DisplayDeviceId();
/// The kernel driver of the primary display adapter with its version ("amdgpu, Version: 5.18"); "Driver not
/// detectable" when there is none. Computed on the first call; the device id is not needed to find it here.
[[nodiscard]] const CKvString& DisplayDriverName(const CKvString& deviceId);

/// The network adapters with a hardware address, loopback left out, in the order of their interface index.
class CKvNetworkAdapters {
public:
    CKvNetworkAdapters();
    virtual ~CKvNetworkAdapters() = default;

    [[nodiscard]] std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_macs.size()); }
    /// "00:1A:2B:3C:4D:5E": six bytes, upper-case hexadecimal; empty for an index not below the count.
    [[nodiscard]] CKvString GetMac(std::uint32_t index) const;
    /// The interface name ("eth0"); empty for an index not below the count.
    [[nodiscard]] CKvString GetDescription(std::uint32_t index) const;

    /// Stores adapter i's MAC text under "NetAdapter<i>.MAC" and its description under "NetAdapter<i>.Description",
    /// i counted from 0.
    void WriteToSettings(IKvSettings& settings) const;

    /// The MAC text of six address bytes, zeros standing in past a shorter address.
    [[nodiscard]] static CKvString FormatMac(const std::vector<std::uint8_t>& address);

private:
    std::vector<CKvString> m_macs;
    std::vector<CKvString> m_descriptions;
};
