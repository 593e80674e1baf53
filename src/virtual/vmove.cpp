// vmove: the virtual stick moving under its forces (see vmove.h).
#include "virtual/vmove.h"

#include <cmath>

namespace {

// Below half a unit of the axis and nearly still: nothing more to show.
constexpr float kRestTravel = 0.5f / 32767.0f;

float LimitUnit(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

int32_t AxisValue(float position) { return static_cast<int32_t>(std::lround(LimitUnit(position) * 32767.0f)); }

struct StepContext {
    const VTAB* table;
    VMOVE* move;
};

void TableForce(void* context, int64_t us, const FORCE_STICK_BODY* body, float* fx, float* fy)
{
    StepContext* step = static_cast<StepContext*>(context);
    vmove_Force(step->table, us, body, fx, fy);
    VMOVE* move = step->move;
    const float force[2] = {*fx, *fy};
    for (int axis = 0; axis < 2; axis++) {
        move->force[axis] = force[axis];
        if (move->rangeSteps == 0 || force[axis] < move->forceLow[axis]) move->forceLow[axis] = force[axis];
        if (move->rangeSteps == 0 || force[axis] > move->forceHigh[axis]) move->forceHigh[axis] = force[axis];
    }
    move->rangeSteps++;
}

} // namespace

void vmove_Start(VMOVE* move, int64_t us)
{
    if (move == nullptr) return;
    *move = VMOVE{};
    force_StickReset(&move->body, us);
}

int32_t vmove_Force(const VTAB* table, int64_t us, const FORCE_STICK_BODY* body, float* fx, float* fy)
{
    if (table == nullptr || fx == nullptr || fy == nullptr) return -1;
    FORCE_STICK motion{};
    if (body != nullptr) force_StickMotion(body, &motion);
    const uint16_t gain = table->gain < 0 ? 0xFFFF : static_cast<uint16_t>(table->gain);
    float x = 0.0f;
    float y = 0.0f;
    for (int32_t id = 0; id < VTAB_SLOTS; id++) {
        if (vtab_StateAt(table, id, us) != VTAB_PLAYING) continue;
        const VTAB_SLOT& slot = table->slots[id];
        FORCE_PUSH push{};
        if (force_Evaluate(&slot.effect, gain, slot.count, us - slot.playedUs, &motion, &push) == FORCE_PLAYING) {
            x += push.x;
            y += push.y;
        }
    }
    if (table->autocenter > 0) {
        float ax = 0.0f;
        float ay = 0.0f;
        force_Autocentre(static_cast<uint16_t>(table->autocenter), &motion, &ax, &ay);
        x += ax;
        y += ay;
    }
    *fx = LimitUnit(x);
    *fy = LimitUnit(y);
    return 0;
}

int32_t vmove_Playing(const VTAB* table, int64_t us)
{
    if (table == nullptr) return 0;
    for (int32_t id = 0; id < VTAB_SLOTS; id++)
        if (vtab_StateAt(table, id, us) == VTAB_PLAYING) return 1;
    return 0;
}

int32_t vmove_Advance(VMOVE* move, const VTAB* table, int64_t us)
{
    if (move == nullptr || table == nullptr) return -1;
    if (vmove_Playing(table, move->body.timeUs) == 0 && force_StickAtRest(&move->body, kRestTravel) != 0) {
        if (us > move->body.timeUs) move->body.timeUs = us;
        move->force[0] = 0.0f;
        move->force[1] = 0.0f;
    } else {
        StepContext step = {table, move};
        force_StickAdvance(&move->body, us, TableForce, &step);
    }
    const int32_t x = AxisValue(move->body.position[0]);
    const int32_t y = AxisValue(move->body.position[1]);
    const int32_t changed = x != move->axis[0] || y != move->axis[1] ? 1 : 0;
    move->axis[0] = x;
    move->axis[1] = y;
    return changed;
}

int32_t vmove_Busy(const VMOVE* move, const VTAB* table, int64_t us)
{
    if (move == nullptr || table == nullptr) return 0;
    return vmove_Playing(table, us) != 0 || force_StickAtRest(&move->body, kRestTravel) == 0 ? 1 : 0;
}

void vmove_TakeRange(VMOVE* move, float low[2], float high[2])
{
    if (move == nullptr || low == nullptr || high == nullptr) return;
    for (int axis = 0; axis < 2; axis++) {
        low[axis] = move->rangeSteps > 0 ? move->forceLow[axis] : move->force[axis];
        high[axis] = move->rangeSteps > 0 ? move->forceHigh[axis] : move->force[axis];
    }
    move->rangeSteps = 0;
}
