#include "diagnose/motion.h"

#include <cstring>
#include <linux/input.h>

#include "diagnose/doctor.h"

namespace {

int32_t Magnitude(int32_t value) { return value < 0 ? -value : value; }

// The steps of one axis, in order; a push runs as PUSH_REST, PUSH_PLAY,
// PUSH_READ and PUSH_SETTLED and goes on at pushThen.
enum Stage : int32_t {
    BEGIN_AXIS,
    AFTER_PLUS,
    AFTER_MINUS,
    NUDGE_WAIT,
    NUDGE_SETTLED,
    AFTER_PLUS_NUDGED,
    AFTER_MINUS_NUDGED,
    GAIN,
    AFTER_HALF_GAIN,
    SPRING,
    AFTER_SPRING,
    NEXT_AXIS,
    PUSH_REST,
    PUSH_PLAY,
    PUSH_READ,
    PUSH_SETTLED,
};

// Which field of the axis a push fills.
enum PushInto : int32_t { INTO_PLUS, INTO_MINUS, INTO_HALF_GAIN, INTO_SPRING };

constexpr int32_t kNudgePollMs = 50;
constexpr int32_t kFinalWaitMs = 30; // the end of a push timed by the caller's clock

int32_t Position(MOTION_RUN* run, int32_t code)
{
    int32_t value = 0;
    return run->ops->position(run->context, code, &value) == 0 ? value : 0;
}

int32_t* PushField(MOTION_AXIS* axis, int32_t into)
{
    switch (into) {
    case INTO_MINUS:
        return &axis->minus;
    case INTO_HALF_GAIN:
        return &axis->halfGain;
    case INTO_SPRING:
        return &axis->withSpring;
    default:
        return &axis->plus;
    }
}

void BeginPush(MOTION_RUN* run, bool plus, bool spring, int32_t into, int32_t then)
{
    run->pushPlus = plus ? 1 : 0;
    run->pushSpring = spring ? 1 : 0;
    run->pushInto = into;
    run->pushThen = then;
    run->restWaited = 0;
    run->restCount = 0;
    run->stage = PUSH_REST;
}

// Notes a read while waiting for rest; 1 when the latest reads lie within
// MOTION_REST_BAND of each other.
bool AtRest(MOTION_RUN* run, int32_t position)
{
    if (run->restCount == MOTION_REST_READS) {
        for (int32_t i = 1; i < MOTION_REST_READS; i++) run->restReads[i - 1] = run->restReads[i];
        run->restCount--;
    }
    run->restReads[run->restCount++] = position;
    if (run->restCount < MOTION_REST_READS) return false;
    int32_t low = position;
    int32_t high = position;
    for (int32_t read : run->restReads) {
        low = read < low ? read : low;
        high = read > high ? read : high;
    }
    return high - low <= MOTION_REST_BAND;
}

void EraseForces(MOTION_RUN* run)
{
    run->ops->erase(run->context, run->force);
    run->ops->erase(run->context, run->hold);
    run->force = -1;
    run->hold = -1;
}

void SetGain(MOTION_RUN* run, bool half)
{
    run->ops->setGain(run->context, half ? 0x7FFF : 0xFFFF);
    run->gainLowered = half ? 1 : 0;
}

void Finish(MOTION_RUN* run, bool stopped)
{
    EraseForces(run);
    if (run->gainLowered != 0) SetGain(run, false);
    MOTION_RESULT* result = run->result;
    const bool lost = run->ops->lost(run->context) != 0;
    if (lost)
        std::snprintf(result->reason, sizeof result->reason, "stopped: the device went away");
    else if (stopped)
        std::snprintf(result->reason, sizeof result->reason, "stopped; every force was stopped");
    result->interrupted = lost || stopped ? 1 : 0;
    if (run->open != 0) run->ops->close(run->context); // erases whatever is left
    run->open = 0;
    run->finished = 1;
}

// Does one step; gives the wait after it (0: go on at once).
int32_t DoStep(MOTION_RUN* run)
{
    MOTION_AXIS* axis = &run->result->axes[run->axis];
    const int32_t code = axis->code;
    switch (run->stage) {
    case BEGIN_AXIS:
        if (run->hasGain != 0) SetGain(run, false);
        BeginPush(run, true, false, INTO_PLUS, AFTER_PLUS);
        return 0;
    case AFTER_PLUS:
        BeginPush(run, false, false, INTO_MINUS, AFTER_MINUS);
        return 0;
    case AFTER_MINUS:
        axis->verdict = motion_Classify(axis->plus, axis->minus);
        axis->inverted = axis->verdict == MOTION_INVERTED ? 1 : 0;
        run->stage = GAIN;
        if (axis->verdict == MOTION_DID_NOT_MOVE && run->nudge != nullptr && run->nudge() == 0) {
            // Wait for the nudge to show, then for the stick to come to rest.
            run->nudgeFrom = Position(run, code);
            run->nudgeWaited = 0;
            run->stage = NUDGE_WAIT;
        }
        return 0;
    case NUDGE_WAIT:
        if (run->nudgeWaited >= MOTION_NUDGE_MS ||
            Magnitude(Position(run, code) - run->nudgeFrom) >= MOTION_THRESHOLD) {
            run->stage = NUDGE_SETTLED;
            return MOTION_SETTLE_MS;
        }
        run->nudgeWaited += kNudgePollMs;
        return kNudgePollMs;
    case NUDGE_SETTLED:
        BeginPush(run, true, false, INTO_PLUS, AFTER_PLUS_NUDGED);
        return 0;
    case AFTER_PLUS_NUDGED:
        BeginPush(run, false, false, INTO_MINUS, AFTER_MINUS_NUDGED);
        return 0;
    case AFTER_MINUS_NUDGED: {
        const int32_t after = motion_Classify(axis->plus, axis->minus);
        if (after == MOTION_AS_TOLD || after == MOTION_INVERTED) {
            axis->verdict = MOTION_AFTER_NUDGE;
            axis->inverted = after == MOTION_INVERTED ? 1 : 0;
        }
        run->stage = GAIN;
        return 0;
    }
    case GAIN:
        run->stage = SPRING;
        if (axis->verdict == MOTION_DID_NOT_MOVE) {
            run->stage = NEXT_AXIS;
        } else if (run->hasGain != 0) {
            SetGain(run, true);
            BeginPush(run, true, false, INTO_HALF_GAIN, AFTER_HALF_GAIN);
        }
        return 0;
    case AFTER_HALF_GAIN:
        SetGain(run, false);
        axis->gainChecked = 1;
        axis->gainIgnored = motion_GainIgnored(axis->plus, axis->halfGain);
        run->stage = SPRING;
        return 0;
    case SPRING:
        run->stage = NEXT_AXIS;
        if (run->hasSpring != 0) BeginPush(run, true, true, INTO_SPRING, AFTER_SPRING);
        return 0;
    case AFTER_SPRING:
        axis->springChecked = 1;
        axis->springDead = motion_SpringDead(axis->plus, axis->withSpring);
        run->stage = NEXT_AXIS;
        return 0;
    case NEXT_AXIS:
        run->axis++;
        run->stage = BEGIN_AXIS;
        if (run->axis >= run->result->axisCount) Finish(run, false);
        return 0;
    case PUSH_REST:
        if (!AtRest(run, Position(run, code)) && run->restWaited < MOTION_REST_MS) {
            run->restWaited += MOTION_REST_POLL_MS;
            return MOTION_REST_POLL_MS;
        }
        run->stage = PUSH_PLAY;
        return 0;
    case PUSH_PLAY: {
        // The spring first, so the push starts against it.
        const int32_t length = MOTION_PUSH_MS + MOTION_SETTLE_MS; // a device that keeps time stops it by itself
        run->rest = Position(run, code);
        *PushField(axis, run->pushInto) = 0; // a push that cannot be played moved nothing
        bool playing = true;
        if (run->pushSpring != 0) {
            run->hold = run->ops->uploadSpring(run->context, code, MOTION_SPRING_LEVEL, length);
            playing = run->hold >= 0 && run->ops->play(run->context, run->hold) == 0;
        }
        if (playing) {
            run->force = run->ops->uploadConstant(run->context, code, run->pushPlus, MOTION_FORCE_LEVEL, length);
            playing = run->force >= 0 && run->ops->play(run->context, run->force) == 0;
        }
        if (!playing) {
            EraseForces(run);
            run->stage = PUSH_SETTLED;
            return MOTION_SETTLE_MS;
        }
        run->stage = PUSH_READ;
        if (run->nowMs == nullptr) return MOTION_PUSH_MS;
        run->playedAt = run->nowMs();
        return MOTION_PUSH_MS - kFinalWaitMs; // the rest timed anew, a short wait being a close one
    }
    case PUSH_READ:
        if (run->nowMs != nullptr) {
            const int64_t left = MOTION_PUSH_MS - (run->nowMs() - run->playedAt);
            if (left > 0) return static_cast<int32_t>(left);
        }
        *PushField(axis, run->pushInto) = Position(run, code) - run->rest;
        EraseForces(run);
        run->stage = PUSH_SETTLED;
        return MOTION_SETTLE_MS; // back to rest
    case PUSH_SETTLED:
    default:
        run->stage = run->pushThen;
        return 0;
    }
}

} // namespace

int32_t motion_Start(MOTION_RUN* run, const MOTION_DEVICE_OPS* ops, void* context, MOTION_NUDGE nudge,
                     MOTION_RESULT* result)
{
    if (run == nullptr || result == nullptr) return -1;
    std::memset(run, 0, sizeof *run);
    std::memset(result, 0, sizeof *result);
    run->finished = 1;
    run->force = -1;
    run->hold = -1;
    if (ops == nullptr) {
        std::snprintf(result->reason, sizeof result->reason, "cannot be checked: no device");
        return -1;
    }
    run->ops = ops;
    run->context = context;
    run->nudge = nudge;
    run->result = result;
    if (ops->open(context, result->reason, static_cast<int32_t>(sizeof result->reason)) != 0) return -1;
    int32_t codes[2] = {};
    const int32_t count = ops->hasPosition(context) != 0 ? ops->axes(context, codes) : 0;
    if (count <= 0) {
        std::snprintf(result->reason, sizeof result->reason,
                      "cannot be checked: the device reports no position for its force axes");
        ops->close(context);
        return 0;
    }
    for (int32_t i = 0; i < count && i < 2; i++) result->axes[result->axisCount++].code = codes[i];
    result->checkable = 1;
    run->hasGain = ops->hasGain(context) != 0 ? 1 : 0;
    run->hasSpring = ops->hasSpring(context) != 0 ? 1 : 0;
    run->open = 1;
    run->finished = 0;
    run->stage = BEGIN_AXIS;
    return 0;
}

int32_t motion_Step(MOTION_RUN* run)
{
    if (run == nullptr) return 0;
    while (run->finished == 0) {
        const int32_t wait = DoStep(run);
        if (run->finished == 0 && run->ops->lost(run->context) != 0) Finish(run, false);
        if (run->finished == 0 && wait > 0) return wait;
    }
    return 0;
}

void motion_UseClock(MOTION_RUN* run, int64_t (*nowMs)(void))
{
    if (run != nullptr) run->nowMs = nowMs;
}

void motion_Stop(MOTION_RUN* run)
{
    if (run != nullptr && run->finished == 0) Finish(run, true);
}

int32_t motion_Run(const MOTION_DEVICE_OPS* ops, void* context, MOTION_WAIT wait, MOTION_NUDGE nudge,
                   MOTION_RESULT* result)
{
    MOTION_RUN run;
    if (wait == nullptr) {
        if (result != nullptr) {
            std::memset(result, 0, sizeof *result);
            std::snprintf(result->reason, sizeof result->reason, "cannot be checked: nothing to wait with");
        }
        return -1;
    }
    if (motion_Start(&run, ops, context, nudge, result) != 0) return -1;
    for (int32_t ms = motion_Step(&run); ms > 0; ms = motion_Step(&run)) {
        if (wait(ms) != 0) motion_Stop(&run);
    }
    return 0;
}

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

int32_t motion_Faults(const MOTION_RESULT* result)
{
    if (result == nullptr || result->checkable == 0) return 0;
    for (int32_t i = 0; i < result->axisCount; i++) {
        const MOTION_AXIS& axis = result->axes[i];
        if (axis.verdict != MOTION_AS_TOLD || axis.gainIgnored != 0 || axis.springDead != 0) return 1;
    }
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
        // A check stopped before an axis's verdict leaves moves that mean nothing yet.
        if (axis.verdict == MOTION_UNCHECKED)
            std::fputc('\n', out);
        else
            std::fprintf(out, " (pushed towards its maximum: %+.1f%%, towards its minimum: %+.1f%%)\n",
                         axis.plus / 10.0, axis.minus / 10.0);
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
