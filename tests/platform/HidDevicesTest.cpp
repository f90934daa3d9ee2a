#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/HidDevices.h"
#include "support/TempFolder.h"

TEST(HidDevices, FindsTheHidrawNodesOfOneVendorAndProductInNumberOrder) {
    // A sysfs tree as the kernel lays it out: each hidraw class entry's device holds the HID_ID of its device.
    TempFolder sys;
    const auto device = [&sys](const std::string& name, const std::string& uevent) {
        std::filesystem::create_directories(sys.File("class/hidraw/" + name + "/device"));
        sys.WriteFile("class/hidraw/" + name + "/device/uevent", uevent);
    };
    device("hidraw0", "DRIVER=hid-generic\nHID_ID=0003:0000046D:0000C52B\nHID_NAME=Logitech Receiver\n");
    device("hidraw10", "DRIVER=hid-generic\nHID_ID=0003:000004D8:0000FDCF\nHID_NAME=Tangent Wave\n");
    device("hidraw9", "HID_ID=0003:000004d8:0000fdcf\n");
    device("hidraw2", "HID_ID=0003:000004D8:0000FDCE\n");                   // the vendor's other product
    device("hidraw3", "HID_ID=0003:000004D8\n");                            // no product: skipped
    device("hidrawx", "HID_ID=0003:000004D8:0000FDCF\n");                   // not a node of the class
    std::filesystem::create_directories(sys.File("class/hidraw/hidraw4"));  // no device link yet
    EXPECT_EQ(platform::FindHidrawDevices(0x04D8, 0xFDCF, sys.Path()),
              (std::vector<std::string>{"/dev/hidraw9", "/dev/hidraw10"}));
    EXPECT_TRUE(platform::FindHidrawDevices(0x04D8, 0xFDCF, sys.File("nothing")).empty());
}
