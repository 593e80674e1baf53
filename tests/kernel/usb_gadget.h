// A USB device made in userspace, for the in-kernel tests: configfs builds a
// gadget with one FunctionFS function, the first free dummy_hcd port plugs
// it into the virtual machine's own USB host, and the host's drivers bind it
// as they would a real device.
//
// FunctionFS hands every control request addressed to the interface
// (GET_DESCRIPTOR of a class descriptor, GET_REPORT, SET_REPORT, SET_IDLE,
// vendor requests) to the program; a thread of the gadget answers them
// through the callbacks, and a second one reads the OUT endpoint when there
// is one. The gadget lives until the process ends (the virtual machine powers
// off after the tests), so there is no destroy; unplugging takes it off the
// port (its input device goes away) and plugging puts it back.
#pragma once

#include <linux/usb/ch9.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct USB_GADGET_CONFIG {
    std::string name; // configfs and FunctionFS instance name, unique
    uint16_t vendor = 0x1234;
    uint16_t product = 0x5678;
    uint16_t device_version = 0x0100;
    std::string manufacturer;
    std::string product_name;
    // Interface, class and endpoint descriptors, the same for full and high
    // speed; endpoint addresses count from 1 in descriptor order (FunctionFS
    // maps them to the port's own).
    std::vector<uint8_t> descriptors;
    int descriptor_count = 0;
    // A control request from the host that reads (IN): fill reply (at most
    // wLength bytes are sent) and give true, or false to stall.
    std::function<bool(const usb_ctrlrequest&, std::vector<uint8_t>*)> on_in;
    // A control request that writes (OUT), with its data; the gadget has
    // taken the data and acknowledged the request already.
    std::function<void(const usb_ctrlrequest&, const std::vector<uint8_t>&)> on_out;
    // FunctionFS endpoint file number of the OUT endpoint (its place among
    // the endpoints, from 1), 0 for none; every packet read goes to on_packet.
    int out_endpoint = 0;
    std::function<void(const std::vector<uint8_t>&)> on_packet;
};

// Builds the gadget, starts its threads and plugs it in. Gives 0, or -1 (and
// prints the failing step) when configfs, FunctionFS or a free port is
// missing.
int usb_gadget_Create(const USB_GADGET_CONFIG& config);

// Puts the gadget named name on a free port (nothing when it is on one);
// unplugs it and waits until the input device called device_name is gone.
// Give 0, or -1 (reason printed).
int usb_gadget_Plug(const std::string& name);
int usb_gadget_Unplug(const std::string& name, const std::string& device_name);

// Waits up to timeout_ms for an input device named name whose force-feedback
// capabilities are not empty (the driver finished its set-up); gives its
// /dev/input/eventN path, or "" (and prints the kernel's recent messages)
// when none appears.
std::string usb_gadget_WaitEventNode(const std::string& name, int timeout_ms);

// Little-endian descriptor building.
void usb_gadget_Put16(std::vector<uint8_t>* out, uint16_t value);

// Appends bytes one by one (GCC 12 at -O3 warns falsely about inserting a
// brace list at the end of a vector).
void usb_gadget_Put(std::vector<uint8_t>* out, std::initializer_list<uint8_t> bytes);

// Prints the kernel's message buffer (the drivers' complaints).
void usb_gadget_PrintKernelLog();
