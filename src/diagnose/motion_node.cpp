#include "diagnose/motion_node.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

MOTION_NODE* Node(void* context) { return static_cast<MOTION_NODE*>(context); }

bool TestBit(const unsigned long* bits, int32_t bit)
{
    constexpr int32_t kBits = 8 * sizeof(unsigned long);
    return ((bits[bit / kBits] >> (bit % kBits)) & 1UL) != 0;
}

void NoteFailure(MOTION_NODE* node)
{
    if (errno == ENODEV) node->lost = 1;
}

int32_t Open(void* context, char* reason, int32_t reasonSize)
{
    MOTION_NODE* node = Node(context);
    node->fd = -1;
    node->lost = 0;
    std::memset(node->abs, 0, sizeof node->abs);
    std::memset(node->ff, 0, sizeof node->ff);
    const size_t size = static_cast<size_t>(reasonSize);
    if (node->path == nullptr || node->path[0] == '\0') {
        std::snprintf(reason, size, "cannot be checked: the stick has no event node");
        return -1;
    }
    node->fd = open(node->path, O_RDWR | O_CLOEXEC);
    if (node->fd < 0) {
        std::snprintf(reason, size, "cannot be checked: %s cannot be opened: %s", node->path, std::strerror(errno));
        return -1;
    }
    ioctl(node->fd, EVIOCGBIT(EV_ABS, sizeof node->abs), node->abs);
    ioctl(node->fd, EVIOCGBIT(EV_FF, sizeof node->ff), node->ff);
    return 0;
}

void Close(void* context)
{
    MOTION_NODE* node = Node(context);
    if (node->fd >= 0) close(node->fd); // erases whatever this file uploaded
    node->fd = -1;
}

int32_t HasPosition(void* context) { return TestBit(Node(context)->ff, FF_CONSTANT) ? 1 : 0; }

int32_t Axes(void* context, int32_t codes[2])
{
    int32_t count = 0;
    for (int32_t code : {ABS_X, ABS_Y})
        if (TestBit(Node(context)->abs, code)) codes[count++] = code;
    return count;
}

int32_t HasGain(void* context) { return TestBit(Node(context)->ff, FF_GAIN) ? 1 : 0; }

int32_t HasSpring(void* context) { return TestBit(Node(context)->ff, FF_SPRING) ? 1 : 0; }

int32_t Upload(MOTION_NODE* node, ff_effect* effect, int32_t ms)
{
    effect->id = -1;
    effect->replay.length = static_cast<uint16_t>(ms);
    if (ioctl(node->fd, EVIOCSFF, effect) != 0) {
        NoteFailure(node);
        return -1;
    }
    return effect->id;
}

// The Linux direction that pushes the axis towards its maximum (plus) or
// minimum: 0xC000 pushes right, 0x4000 left, 0x0000 down, 0x8000 up.
uint16_t Direction(int32_t code, bool plus)
{
    if (code == ABS_X) return plus ? 0xC000 : 0x4000;
    return plus ? 0x0000 : 0x8000;
}

int32_t UploadConstant(void* context, int32_t code, int32_t plus, int32_t level, int32_t ms)
{
    ff_effect force = {};
    force.type = FF_CONSTANT;
    force.direction = Direction(code, plus != 0);
    force.u.constant.level = static_cast<int16_t>(level);
    return Upload(Node(context), &force, ms);
}

int32_t UploadSpring(void* context, int32_t code, int32_t coefficient, int32_t ms)
{
    ff_effect hold = {};
    hold.type = FF_SPRING;
    for (ff_condition_effect& axis : hold.u.condition) {
        axis.right_saturation = 0x7FFF;
        axis.left_saturation = 0x7FFF;
    }
    ff_condition_effect& held = hold.u.condition[code == ABS_X ? 0 : 1];
    held.right_coeff = static_cast<int16_t>(coefficient);
    held.left_coeff = static_cast<int16_t>(coefficient);
    return Upload(Node(context), &hold, ms);
}

int32_t WriteFf(MOTION_NODE* node, int32_t code, int32_t value)
{
    input_event event = {};
    event.type = EV_FF;
    event.code = static_cast<uint16_t>(code);
    event.value = value;
    if (write(node->fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
        NoteFailure(node);
        return -1;
    }
    return 0;
}

int32_t Play(void* context, int32_t handle) { return WriteFf(Node(context), handle, 1); }

int32_t Stop(void* context, int32_t handle) { return WriteFf(Node(context), handle, 0); }

void Erase(void* context, int32_t handle)
{
    if (handle < 0) return;
    Stop(context, handle);
    ioctl(Node(context)->fd, EVIOCRMFF, static_cast<long>(handle));
}

int32_t SetGain(void* context, int32_t gain) { return WriteFf(Node(context), FF_GAIN, gain); }

int32_t Position(void* context, int32_t code, int32_t* thousandths)
{
    MOTION_NODE* node = Node(context);
    input_absinfo info = {};
    if (ioctl(node->fd, EVIOCGABS(code), &info) != 0) {
        NoteFailure(node);
        return -1;
    }
    const int64_t half = (static_cast<int64_t>(info.maximum) - info.minimum) / 2;
    if (half <= 0) return -1;
    const int64_t centre = (static_cast<int64_t>(info.maximum) + info.minimum) / 2;
    *thousandths = static_cast<int32_t>((static_cast<int64_t>(info.value) - centre) * 1000 / half);
    return 0;
}

int32_t Lost(void* context) { return Node(context)->lost; }

const MOTION_DEVICE_OPS kNodeOps = {Open,         Close, HasPosition, Axes,  HasGain, HasSpring, UploadConstant,
                                    UploadSpring, Play,  Stop,        Erase, SetGain, Position,  Lost};

} // namespace

const MOTION_DEVICE_OPS* motion_NodeOps(void) { return &kNodeOps; }

int32_t motion_RunNode(const char* path, MOTION_WAIT wait, MOTION_NUDGE nudge, MOTION_RESULT* result)
{
    MOTION_NODE node = {};
    node.path = path;
    node.fd = -1;
    return motion_Run(&kNodeOps, &node, wait, nudge, result);
}
