// Collecting a stick's facts from a made-up sysfs tree laid out as the
// kernel lays out a USB HID joystick (class link to the event node, input
// device, HID device with its descriptor, USB interface) and a pad whose
// driver is not HID.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "diagnose/diagdev.h"
#include "diagnose/doctor.h"
#include "pid_builder.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class DiagDev : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override
    {
        char pattern[] = "/tmp/stickwise-diagdev-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        diagdev_SetRoot(root.c_str());
    }
    void TearDown() override
    {
        diagdev_SetRoot(nullptr);
        fs::remove_all(root);
    }
    // An input device below parent, with its event node's class link.
    fs::path AddInput(const fs::path& parent, const std::string& event, const std::string& name)
    {
        const fs::path input = parent / "input/input9";
        Write(input / "name", name + "\n");
        Write(input / "phys", "usb-dummy_hcd.0-1/input0\n");
        Write(input / "id/bustype", "0003\n");
        Write(input / "id/vendor", "1209\n");
        Write(input / "id/product", "0f0f\n");
        Write(input / "id/version", "0111\n");
        fs::create_directories(input / event);
        fs::create_directories(root / "sys/class/input");
        fs::create_symlink(input / event, root / "sys/class/input" / event);
        fs::create_symlink(input, input / event / "device");
        return input;
    }
    void Bind(const fs::path& device, const std::string& driver)
    {
        fs::create_directories(root / "sys/bus/drivers" / driver);
        fs::create_directories(device);
        fs::create_symlink(root / "sys/bus/drivers" / driver, device / "driver");
    }
};

TEST_F(DiagDev, HidStickGivesDescriptorDriversIdsAndDoctorVerdict)
{
    const fs::path interface = root / "sys/devices/pci0/usb1/1-1/1-1:1.0";
    const fs::path hid = interface / "0003:1209:0F0F.0001";
    PidBuild build;
    build.omitReports = {0x5F};
    const std::vector<uint8_t> bytes = BuildPidStick(build);
    Write(hid / "report_descriptor", std::string(bytes.begin(), bytes.end()));
    Bind(hid, "hid-generic");
    Bind(interface, "usbhid");
    AddInput(hid, "event7", "Stickwise PID Stick");
    Write(root / "dev/input/event7", "");
    chmod((root / "dev/input/event7").c_str(), 0660);

    auto device = std::make_unique<DIAGDEV>();
    ASSERT_EQ(diagdev_Collect("/dev/input/event7", device.get()), 0);
    EXPECT_EQ(device->isHid, 1);
    EXPECT_EQ(device->descriptorLength, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(std::string(device->hidPath), hid.string());
    EXPECT_STREQ(device->driver, "hid-generic");
    EXPECT_STREQ(device->busDriver, "usbhid");
    EXPECT_STREQ(device->name, "Stickwise PID Stick");
    EXPECT_STREQ(device->phys, "usb-dummy_hcd.0-1/input0");
    EXPECT_EQ(device->bustype, 3u);
    EXPECT_EQ(device->vendor, 0x1209u);
    EXPECT_EQ(device->product, 0x0F0Fu);
    EXPECT_EQ(device->nodeMode, 0660);
    EXPECT_NE(device->kernel[0], '\0');

    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    EXPECT_EQ(doctor_Describe("/dev/input/event7", 0, "  ", out), 1);
    std::fclose(out);
    const std::string printed(text);
    std::free(text);
    EXPECT_NE(printed.find("  driver:      hid-generic (on usbhid)\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  ids:         bus 0003 vendor 1209 product 0f0f version 0111\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("[loss] no Set Condition report (0x5F)"), std::string::npos) << printed;
}

TEST_F(DiagDev, PadWithoutHidNamesItsDriverAndHasNoDescriptor)
{
    const fs::path interface = root / "sys/devices/pci0/usb1/1-2/1-2:1.0";
    Bind(interface, "xpad");
    AddInput(interface, "event3", "Microsoft X-Box 360 pad");
    auto device = std::make_unique<DIAGDEV>();
    ASSERT_EQ(diagdev_Collect("/dev/input/event3", device.get()), 0);
    EXPECT_EQ(device->isHid, 0);
    EXPECT_EQ(device->descriptorLength, 0);
    EXPECT_STREQ(device->driver, "xpad");
    EXPECT_STREQ(device->busDriver, "");
    EXPECT_EQ(device->nodeMode, -1); // no node in the made-up /dev

    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    EXPECT_EQ(doctor_Describe("/dev/input/event3", 1, "", out), 0);
    std::fclose(out);
    const std::string printed(text);
    std::free(text);
    EXPECT_NE(printed.find("\"driver\":\"xpad\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"hid\":false,\"descriptorBytes\":0,\"verdict\":null}"), std::string::npos) << printed;
}

TEST_F(DiagDev, UdevTagsAreReadOnceEach)
{
    const fs::path node = root / "dev/input/event5";
    fs::create_directories(node.parent_path());
    if (mknod(node.c_str(), S_IFCHR | 0660, makedev(13, 69)) != 0) GTEST_SKIP() << "cannot make a device node here";
    Write(root / "run/udev/data/c13:69", "I:123\nE:ID_INPUT_JOYSTICK=1\nG:seat\nG:uaccess\nQ:seat\nQ:uaccess\n");
    auto device = std::make_unique<DIAGDEV>();
    diagdev_Collect("/dev/input/event5", device.get()); // no sysfs entry: -1, the node's facts still read
    EXPECT_EQ(device->udevKnown, 1);
    EXPECT_STREQ(device->udevTags, "seat uaccess");
}

TEST_F(DiagDev, NodesThatAreNotEventNodesAreRefused)
{
    auto device = std::make_unique<DIAGDEV>();
    EXPECT_EQ(diagdev_Collect("/dev/input/js0", device.get()), -1);
    EXPECT_EQ(diagdev_Collect("/dev/input/event99", device.get()), -1);
    EXPECT_EQ(diagdev_Collect(nullptr, device.get()), -1);
    EXPECT_EQ(diagdev_Collect("/dev/input/event1", nullptr), -1);
}

} // namespace
