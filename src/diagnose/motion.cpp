#include "diagnose/motion.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "diagnose/doctor.h"

namespace {

bool TestBit(const unsigned long* bits, int32_t bit)
{
    constexpr int32_t kBits = 8 * sizeof(unsigned long);
    return ((bits[bit / kBits] >> (bit % kBits)) & 1UL) != 0;
}

struct Stick {
    int fd;
    bool lost; // the device went away
    bool stop; // a key or a signal
    MOTION_WAIT wait;
};

int32_t Wait(Stick* stick, int32_t ms)
{
    if (stick->wait(ms) != 0) stick->stop = true;
    return stick->stop ? -1 : 0;
}

// Position of the axis in thousandths of its half range from the centre,
// positive towards its maximum; remembers a lost device.
int32_t Position(Stick* stick, int32_t code)
{
    input_absinfo info = {};
    if (ioctl(stick->fd, EVIOCGABS(code), &info) != 0) {
        if (errno == ENODEV) stick->lost = true;
        return 0;
    }
    const int64_t half = (static_cast<int64_t>(info.maximum) - info.minimum) / 2;
    if (half <= 0) return 0;
    const int64_t centre = (static_cast<int64_t>(info.maximum) + info.minimum) / 2;
    return static_cast<int32_t>((static_cast<int64_t>(info.value) - centre) * 1000 / half);
}

int32_t SetGain(Stick* stick, int32_t gain)
{
    input_event event = {};
    event.type = EV_FF;
    event.code = FF_GAIN;
    event.value = gain;
    if (write(stick->fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
        if (errno == ENODEV) stick->lost = true;
        return -1;
    }
    return 0;
}

int32_t Play(Stick* stick, int16_t id, int32_t on)
{
    input_event event = {};
    event.type = EV_FF;
    event.code = static_cast<uint16_t>(id);
    event.value = on;
    if (write(stick->fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
        if (errno == ENODEV) stick->lost = true;
        return -1;
    }
    return 0;
}

int32_t Upload(Stick* stick, ff_effect* effect)
{
    effect->id = -1;
    effect->replay.length = MOTION_PUSH_MS + MOTION_SETTLE_MS; // a device that keeps time stops it by itself
    if (ioctl(stick->fd, EVIOCSFF, effect) != 0) {
        if (errno == ENODEV) stick->lost = true;
        return -1;
    }
    return 0;
}

void Erase(Stick* stick, int16_t id)
{
    if (id < 0) return;
    Play(stick, id, 0);
    ioctl(stick->fd, EVIOCRMFF, static_cast<long>(id));
}

// The Linux direction that pushes the axis towards its maximum (plus) or
// minimum.
uint16_t Direction(int32_t code, bool plus)
{
    if (code == ABS_X) return plus ? 0xC000 : 0x4000; // right, left
    return plus ? 0x0000 : 0x8000;                    // down, up
}

// One push: the move it gave from the rest before it, or 0 when it could
// not be played. spring: with a spring on the axis during the push.
int32_t Push(Stick* stick, int32_t code, bool plus, bool spring)
{
    const int32_t rest = Position(stick, code);
    ff_effect force = {};
    force.type = FF_CONSTANT;
    force.direction = Direction(code, plus);
    force.u.constant.level = MOTION_FORCE_LEVEL;
    ff_effect hold = {};
    hold.type = FF_SPRING;
    for (ff_condition_effect& axis : hold.u.condition) {
        axis.right_saturation = 0x7FFF;
        axis.left_saturation = 0x7FFF;
    }
    ff_condition_effect& held = hold.u.condition[code == ABS_X ? 0 : 1];
    held.right_coeff = MOTION_SPRING_LEVEL;
    held.left_coeff = MOTION_SPRING_LEVEL;
    if (spring && (Upload(stick, &hold) != 0 || Play(stick, hold.id, 1) != 0)) {
        Erase(stick, hold.id);
        return 0;
    }
    int32_t moved = 0;
    if (Upload(stick, &force) == 0 && Play(stick, force.id, 1) == 0 && Wait(stick, MOTION_PUSH_MS) == 0)
        moved = Position(stick, code) - rest;
    Erase(stick, force.id);
    if (spring) Erase(stick, hold.id);
    Wait(stick, MOTION_SETTLE_MS); // back to rest
    return moved;
}

int32_t Magnitude(int32_t value) { return value < 0 ? -value : value; }

void CheckAxis(Stick* stick, int32_t code, bool hasGain, bool hasSpring, MOTION_NUDGE nudge, MOTION_AXIS* axis)
{
    axis->code = code;
    if (hasGain) SetGain(stick, 0xFFFF);
    axis->plus = Push(stick, code, true, false);
    if (stick->stop || stick->lost) return;
    axis->minus = Push(stick, code, false, false);
    if (stick->stop || stick->lost) return;
    axis->verdict = motion_Classify(axis->plus, axis->minus);
    if (axis->verdict == MOTION_DID_NOT_MOVE && nudge != nullptr && nudge() == 0) {
        // Wait for the nudge to show, then for the stick to come to rest.
        const int32_t before = Position(stick, code);
        int32_t waited = 0;
        while (waited < MOTION_NUDGE_MS && Magnitude(Position(stick, code) - before) < MOTION_THRESHOLD) {
            if (Wait(stick, 50) != 0 || stick->lost) return;
            waited += 50;
        }
        if (Wait(stick, MOTION_SETTLE_MS) != 0) return;
        axis->plus = Push(stick, code, true, false);
        axis->minus = Push(stick, code, false, false);
        if (stick->stop || stick->lost) return;
        const int32_t after = motion_Classify(axis->plus, axis->minus);
        if (after == MOTION_AS_TOLD || after == MOTION_INVERTED) {
            axis->verdict = MOTION_AFTER_NUDGE;
            axis->inverted = after == MOTION_INVERTED ? 1 : 0;
        }
    } else {
        axis->inverted = axis->verdict == MOTION_INVERTED ? 1 : 0;
    }
    if (axis->verdict == MOTION_DID_NOT_MOVE) return;

    if (hasGain) {
        SetGain(stick, 0x7FFF);
        axis->halfGain = Push(stick, code, true, false);
        SetGain(stick, 0xFFFF);
        if (stick->stop || stick->lost) return;
        axis->gainChecked = 1;
        axis->gainIgnored = motion_GainIgnored(axis->plus, axis->halfGain);
    }
    if (hasSpring) {
        axis->withSpring = Push(stick, code, true, true);
        if (stick->stop || stick->lost) return;
        axis->springChecked = 1;
        axis->springDead = motion_SpringDead(axis->plus, axis->withSpring);
    }
}

} // namespace

int32_t motion_Classify(int32_t plus, int32_t minus)
{
    const bool plusMoved = Magnitude(plus) >= MOTION_THRESHOLD;
    const bool minusMoved = Magnitude(minus) >= MOTION_THRESHOLD;
    if (!plusMoved && !minusMoved) return MOTION_DID_NOT_MOVE;
    // Both pushes count: the way each went, where it went at all.
    const bool told = (!plusMoved || plus > 0) && (!minusMoved || minus < 0);
    const bool against = (!plusMoved || plus < 0) && (!minusMoved || minus > 0);
    if (told) return MOTION_AS_TOLD;
    if (against) return MOTION_INVERTED;
    return MOTION_DID_NOT_MOVE; // both the same way: the forces did not move it
}

int32_t motion_GainIgnored(int32_t full, int32_t half)
{
    // Half the gain should give about half the move; within 15 % of the
    // full move the gain made no difference.
    return Magnitude(half) * 100 >= Magnitude(full) * 85 ? 1 : 0;
}

int32_t motion_SpringDead(int32_t without, int32_t with)
{
    return Magnitude(with) * 100 >= Magnitude(without) * 85 ? 1 : 0;
}

int32_t motion_Run(const char* eventNode, MOTION_WAIT wait, MOTION_NUDGE nudge, MOTION_RESULT* result)
{
    if (result == nullptr) return -1;
    std::memset(result, 0, sizeof *result);
    if (eventNode == nullptr || eventNode[0] == '\0' || wait == nullptr) {
        std::snprintf(result->reason, sizeof result->reason, "cannot be checked: the stick has no event node");
        return -1;
    }
    Stick stick = {open(eventNode, O_RDWR | O_CLOEXEC), false, false, wait};
    if (stick.fd < 0) {
        std::snprintf(result->reason, sizeof result->reason, "cannot be checked: %s cannot be opened: %s", eventNode,
                      std::strerror(errno));
        return -1;
    }
    unsigned long abs[ABS_MAX / (8 * sizeof(unsigned long)) + 1] = {};
    unsigned long ff[FF_MAX / (8 * sizeof(unsigned long)) + 1] = {};
    ioctl(stick.fd, EVIOCGBIT(EV_ABS, sizeof abs), abs);
    ioctl(stick.fd, EVIOCGBIT(EV_FF, sizeof ff), ff);
    // A force that acts on a positioned axis is a constant force; rumble
    // acts on none.
    const int32_t codes[2] = {ABS_X, ABS_Y};
    if (!TestBit(ff, FF_CONSTANT)) {
        std::snprintf(result->reason, sizeof result->reason,
                      "cannot be checked: the device reports no position for its force axes");
        close(stick.fd);
        return 0;
    }
    for (int32_t code : codes)
        if (TestBit(abs, code)) result->axes[result->axisCount++].code = code;
    if (result->axisCount == 0) {
        std::snprintf(result->reason, sizeof result->reason,
                      "cannot be checked: the device reports no position for its force axes");
        close(stick.fd);
        return 0;
    }
    result->checkable = 1;
    for (int32_t i = 0; i < result->axisCount && !stick.stop && !stick.lost; i++)
        CheckAxis(&stick, result->axes[i].code, TestBit(ff, FF_GAIN), TestBit(ff, FF_SPRING), nudge, &result->axes[i]);
    if (stick.lost)
        std::snprintf(result->reason, sizeof result->reason, "stopped: the device went away");
    else if (stick.stop)
        std::snprintf(result->reason, sizeof result->reason, "stopped; every force was stopped");
    result->interrupted = stick.stop || stick.lost ? 1 : 0;
    close(stick.fd); // erases whatever this file uploaded
    return 0;
}

const char* motion_VerdictText(int32_t verdict)
{
    switch (verdict) {
    case MOTION_AS_TOLD:
        return "moved as told";
    case MOTION_INVERTED:
        return "moved the wrong way (polarity inverted)";
    case MOTION_DID_NOT_MOVE:
        return "accepted but did not move";
    case MOTION_AFTER_NUDGE:
        return "moved only after a nudge";
    default:
        return "not checked";
    }
}

namespace {
const char* AxisName(int32_t code) { return code == ABS_X ? "X" : "Y"; }
} // namespace

void motion_PrintText(const MOTION_RESULT* result, const char* indent, FILE* out)
{
    if (result == nullptr || out == nullptr) return;
    if (indent == nullptr) indent = "";
    if (result->checkable == 0) {
        std::fprintf(out, "%s%s\n", indent, result->reason);
        return;
    }
    for (int32_t i = 0; i < result->axisCount; i++) {
        const MOTION_AXIS& axis = result->axes[i];
        std::fprintf(out, "%s%s axis: %s", indent, AxisName(axis.code), motion_VerdictText(axis.verdict));
        if (axis.verdict == MOTION_AFTER_NUDGE && axis.inverted != 0) std::fputs(", and the wrong way", out);
        std::fprintf(out, " (pushed towards its maximum: %+.1f%%, towards its minimum: %+.1f%%)\n", axis.plus / 10.0,
                     axis.minus / 10.0);
        if (axis.gainChecked != 0)
            std::fprintf(out, "%s  gain: %s\n", indent,
                         axis.gainIgnored != 0 ? "the gain made no difference" : "half the gain moved it less");
        if (axis.springChecked != 0)
            std::fprintf(out, "%s  spring: %s\n", indent,
                         axis.springDead != 0 ? "the spring does not centre" : "the spring held it back");
    }
    if (result->interrupted != 0) std::fprintf(out, "%s%s\n", indent, result->reason);
}

void motion_PrintJson(const MOTION_RESULT* result, FILE* out)
{
    if (result == nullptr || out == nullptr) return;
    std::fprintf(out, "{\"checkable\":%s,\"reason\":", result->checkable ? "true" : "false");
    doctor_JsonString(result->reason, out);
    std::fprintf(out, ",\"interrupted\":%s,\"axes\":[", result->interrupted ? "true" : "false");
    for (int32_t i = 0; i < result->axisCount && result->checkable != 0; i++) {
        const MOTION_AXIS& axis = result->axes[i];
        std::fprintf(out, "%s{\"axis\":\"%s\",\"verdict\":\"%s\",\"inverted\":%s,\"plus\":%d,\"minus\":%d",
                     i > 0 ? "," : "", AxisName(axis.code), motion_VerdictText(axis.verdict),
                     axis.inverted ? "true" : "false", axis.plus, axis.minus);
        if (axis.gainChecked != 0)
            std::fprintf(out, ",\"gainIgnored\":%s", axis.gainIgnored ? "true" : "false");
        else
            std::fputs(",\"gainIgnored\":null", out);
        if (axis.springChecked != 0)
            std::fprintf(out, ",\"springCentres\":%s}", axis.springDead ? "false" : "true");
        else
            std::fputs(",\"springCentres\":null}", out);
    }
    std::fputs("]}", out);
}
