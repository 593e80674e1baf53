#include "lgff_stick.h"

#include "usb_gadget.h"

namespace {

// Joystick X and Y 0..255 (input), seven vendor bytes (output).
const std::vector<uint8_t> kReportDescriptor = {
    0x05, 0x01,       // usage page: generic desktop
    0x09, 0x04,       // usage: joystick
    0xA1, 0x01,       // collection: application
    0x09, 0x30,       //   usage: X
    0x09, 0x31,       //   usage: Y
    0x15, 0x00,       //   logical minimum 0
    0x26, 0xFF, 0x00, //   logical maximum 255
    0x75, 0x08,       //   report size 8
    0x95, 0x02,       //   report count 2
    0x81, 0x02,       //   input: data, variable, absolute
    0x06, 0x00, 0xFF, //   usage page: vendor
    0x09, 0x01,       //   usage 1
    0x95, 0x07,       //   report count 7: lgff refuses a shorter field
    0x91, 0x02,       //   output: data, variable, absolute
    0xC0,             // end collection
};

std::vector<uint8_t> interface_descriptors()
{
    std::vector<uint8_t> d = {9, 4, 0, 0, 1, 3, 0, 0, 1}; // interface: one endpoint, HID, no boot protocol
    usb_gadget_Put(&d, {9, 0x21});                        // HID 1.11, no country, one report descriptor
    usb_gadget_Put16(&d, 0x0111);
    usb_gadget_Put(&d, {0, 1, 0x22});
    usb_gadget_Put16(&d, static_cast<uint16_t>(kReportDescriptor.size()));
    usb_gadget_Put(&d, {7, 5, 0x81, 3}); // interrupt IN endpoint 1
    usb_gadget_Put16(&d, 8);
    d.push_back(10);
    return d;
}

bool tried = false;
LGFF_STICK* made = nullptr;

} // namespace

void lgff_stick_Unplug()
{
    if (made != nullptr) usb_gadget_Unplug("lgffstick", LGFF_STICK_NAME);
}

LGFF_STICK* lgff_stick_Get()
{
    if (tried) {
        if (made == nullptr || usb_gadget_Plug("lgffstick") != 0) return nullptr;
        made->event_node = usb_gadget_WaitEventNode(LGFF_STICK_NAME, 30000);
        return made->event_node.empty() ? nullptr : made;
    }
    tried = true;
    LGFF_STICK* stick = new LGFF_STICK;
    USB_GADGET_CONFIG config;
    config.name = "lgffstick";
    config.vendor = 0x046D;
    config.product = 0xC283;
    config.manufacturer = "Stickwise";
    config.product_name = "Force 3D Stick";
    config.descriptors = interface_descriptors();
    config.descriptor_count = 3;
    config.on_in = [](const usb_ctrlrequest& setup, std::vector<uint8_t>* reply) {
        int type = setup.bRequestType & USB_TYPE_MASK;
        if (type == USB_TYPE_STANDARD && setup.bRequest == USB_REQ_GET_DESCRIPTOR) {
            if ((setup.wValue >> 8) == 0x22) {
                *reply = kReportDescriptor;
                return true;
            }
            if ((setup.wValue >> 8) == 0x21) {
                std::vector<uint8_t> all = interface_descriptors();
                reply->assign(all.begin() + 9, all.begin() + 18);
                return true;
            }
            return false;
        }
        if (type == USB_TYPE_CLASS && setup.bRequest == 0x01) { // GET_REPORT: the stick at rest
            reply->assign(setup.wLength, 0x80);
            return true;
        }
        return false;
    };
    config.on_out = [stick](const usb_ctrlrequest& setup, const std::vector<uint8_t>& data) {
        if ((setup.bRequestType & USB_TYPE_MASK) != USB_TYPE_CLASS || setup.bRequest != 0x09) return; // SET_REPORT
        LGFF_REPORT r;
        r.bytes = data;
        r.when = std::chrono::steady_clock::now();
        r.force = data.size() >= 4 && data[0] == 0x51 && data[1] == 0x08;
        if (r.force) {
            r.x = data[2] - 0x7F;
            r.y = data[3] - 0x7F;
        }
        std::lock_guard<std::mutex> guard(stick->lock);
        stick->reports.push_back(r);
    };
    if (usb_gadget_Create(config) != 0) return nullptr;
    stick->event_node = usb_gadget_WaitEventNode(LGFF_STICK_NAME, 30000);
    if (stick->event_node.empty()) return nullptr;
    made = stick;
    return stick;
}

void lgff_stick_Clear(LGFF_STICK* stick)
{
    std::lock_guard<std::mutex> guard(stick->lock);
    stick->reports.clear();
}

std::vector<LGFF_REPORT> lgff_stick_Reports(LGFF_STICK* stick)
{
    std::lock_guard<std::mutex> guard(stick->lock);
    return stick->reports;
}
