#include "rumble_pad.h"

#include "usb_gadget.h"

namespace {

std::vector<uint8_t> interface_descriptors()
{
    std::vector<uint8_t> d = {9, 4, 0, 0, 2, 0xFF, 0x5D, 0x01, 1}; // vendor interface ff/5d/01, two endpoints
    usb_gadget_Put(&d, {7, 5, 0x81, 3});                           // interrupt IN: input packets
    usb_gadget_Put16(&d, 32);
    d.push_back(4);
    usb_gadget_Put(&d, {7, 5, 0x02, 3}); // interrupt OUT: rumble and LED packets
    usb_gadget_Put16(&d, 32);
    d.push_back(8);
    return d;
}

bool tried = false;
RUMBLE_PAD* made = nullptr;

} // namespace

void rumble_pad_Unplug()
{
    if (made != nullptr) usb_gadget_Unplug("rumblepad", RUMBLE_PAD_NAME);
}

RUMBLE_PAD* rumble_pad_Get()
{
    if (tried) {
        if (made == nullptr || usb_gadget_Plug("rumblepad") != 0) return nullptr;
        made->event_node = usb_gadget_WaitEventNode(RUMBLE_PAD_NAME, 30000);
        return made->event_node.empty() ? nullptr : made;
    }
    tried = true;
    RUMBLE_PAD* pad = new RUMBLE_PAD;
    USB_GADGET_CONFIG config;
    config.name = "rumblepad";
    config.vendor = 0x045E;
    config.product = 0x028E;
    config.device_version = 0x0114;
    config.manufacturer = "Stickwise";
    config.product_name = "Rumble Pad";
    config.descriptors = interface_descriptors();
    config.descriptor_count = 3;
    // Vendor requests (some pads are asked for a 20-byte greeting): zeros.
    config.on_in = [](const usb_ctrlrequest& setup, std::vector<uint8_t>* reply) {
        if ((setup.bRequestType & USB_TYPE_MASK) != USB_TYPE_VENDOR) return false;
        reply->assign(setup.wLength, 0);
        return true;
    };
    config.out_endpoint = 2;
    config.on_packet = [pad](const std::vector<uint8_t>& bytes) {
        RUMBLE_PACKET p;
        p.bytes = bytes;
        p.when = std::chrono::steady_clock::now();
        p.rumble = bytes.size() >= 5 && bytes[0] == 0x00 && bytes[1] == 0x08;
        if (p.rumble) {
            p.strong = bytes[3];
            p.weak = bytes[4];
        }
        std::lock_guard<std::mutex> guard(pad->lock);
        pad->packets.push_back(p);
        pad->changed.notify_all();
    };
    if (usb_gadget_Create(config) != 0) return nullptr;
    pad->event_node = usb_gadget_WaitEventNode(RUMBLE_PAD_NAME, 30000);
    if (pad->event_node.empty()) return nullptr;
    made = pad;
    return pad;
}

void rumble_pad_Clear(RUMBLE_PAD* pad)
{
    std::lock_guard<std::mutex> guard(pad->lock);
    pad->packets.clear();
}

std::vector<RUMBLE_PACKET> rumble_pad_Packets(RUMBLE_PAD* pad)
{
    std::lock_guard<std::mutex> guard(pad->lock);
    return pad->packets;
}

bool rumble_pad_WaitFor(RUMBLE_PAD* pad, int timeout_ms,
                        const std::function<bool(const std::vector<RUMBLE_PACKET>&)>& done)
{
    std::unique_lock<std::mutex> guard(pad->lock);
    return pad->changed.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] { return done(pad->packets); });
}
