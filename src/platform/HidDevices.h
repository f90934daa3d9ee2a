#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

/// The hidraw device nodes ("/dev/hidraw3") of the HID devices with this vendor and product ID, lowest number
/// first, as sysfs under `sysRoot` describes them: each `class/hidraw/hidrawN/device/uevent` names its device's
/// bus, vendor and product in its "HID_ID=" line. Nothing is opened, so devices that this user may not open are
/// listed too; the udev rule that the installation ships gives the seated user access to the ones we serve.
[[nodiscard]] std::vector<std::string> FindHidrawDevices(std::uint16_t vendor, std::uint16_t product,
                                                         const std::string& sysRoot = "/sys");

}  // namespace platform
