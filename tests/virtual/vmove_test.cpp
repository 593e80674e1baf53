// The virtual stick moving under what programs play. Expected values from
// linux/input.h's direction words (0x0000 down, 0x4000 left, 0x8000 up,
// 0xC000 right; +X is right, +Y down/back on a stick's axes) and the
// handle's balance (force/force_stick.h): a held force F settles at
// 126 F / 158 of the travel.
#include "virtual/vmove.h"

#include <gtest/gtest.h>

#include "recording_support.h"

#include <cmath>

#include "support/alloc_counter.h"

namespace {

REC_EVENT Constant(int64_t ms, int32_t id, uint16_t direction, int16_t level, uint16_t lengthMs = 0)
{
    REC_EVENT event = TableEvent(REC_UPLOAD, ms, id);
    event.effect.type = FF_CONSTANT;
    event.effect.id = static_cast<int16_t>(id);
    event.effect.direction = direction;
    event.effect.replay.length = lengthMs;
    event.effect.u.constant.level = level;
    return event;
}

// Applies an event the way the owner does: the stick is brought to the
// event's time first.
void Take(VMOVE* move, VTAB* table, REC_EVENT event)
{
    vmove_Advance(move, table, event.us);
    vtab_Apply(table, &event);
}

// Runs the stick until us in the owner's 10 ms pace.
void RunUntil(VMOVE* move, const VTAB* table, int64_t fromUs, int64_t us)
{
    for (int64_t t = fromUs; t <= us; t += VMOVE_STEP_MS * 1000) vmove_Advance(move, table, t);
}

TEST(Vmove, AHeldConstantForceMovesTheStickTheWayItsDirectionSays)
{
    struct Case {
        uint16_t direction;
        const char* word;
        int32_t xSign;
        int32_t ySign;
    };
    const Case cases[] = {
        {0x0000, "down", 0, 1}, {0x4000, "left", -1, 0}, {0x8000, "up", 0, -1}, {0xC000, "right", 1, 0}};
    const float settled = 0.5f * 126.0f / 158.0f * 32767.0f; // half strength, held
    for (const Case& c : cases) {
        VTAB table;
        VMOVE move;
        vmove_Start(&move, 0);
        Take(&move, &table, Constant(0, 0, c.direction, 0x4000));
        Take(&move, &table, TableEvent(REC_PLAY, 100, 0, 1));
        RunUntil(&move, &table, 100000, 6000000);
        EXPECT_NEAR(move.axis[0], c.xSign * settled, 40.0f) << c.word;
        EXPECT_NEAR(move.axis[1], c.ySign * settled, 40.0f) << c.word;
        EXPECT_EQ(vmove_Busy(&move, &table, 6000000), 1) << c.word;

        // Stopped, the centring spring brings it back and the stick rests.
        Take(&move, &table, TableEvent(REC_STOP, 6000, 0));
        RunUntil(&move, &table, 6000000, 14000000);
        EXPECT_EQ(move.axis[0], 0) << c.word;
        EXPECT_EQ(move.axis[1], 0) << c.word;
        EXPECT_EQ(vmove_Busy(&move, &table, 14000000), 0) << c.word;
    }
}

TEST(Vmove, GainScalesAndAutocentrePullsBack)
{
    // Gain 0x8000 halves a full-strength push: 0.5 * 126 / 158 of the travel.
    VTAB table;
    VMOVE move;
    vmove_Start(&move, 0);
    Take(&move, &table, TableEvent(REC_GAIN, 0, 0, 0x8000));
    Take(&move, &table, Constant(0, 3, 0xC000, 0x7FFF));
    Take(&move, &table, TableEvent(REC_PLAY, 0, 3, 1));
    RunUntil(&move, &table, 0, 6000000);
    EXPECT_NEAR(move.axis[0] / 32767.0f, 0.5f * 126.0f / 158.0f, 0.005f);

    // A full autocentre adds a spring of 126 per unit of travel:
    // balance at 0.5 * 126 / (158 + 126).
    Take(&move, &table, TableEvent(REC_AUTOCENTER, 6000, 0, 0xFFFF));
    RunUntil(&move, &table, 6000000, 12000000);
    EXPECT_NEAR(move.axis[0] / 32767.0f, 0.5f * 126.0f / (158.0f + 126.0f), 0.005f);
}

TEST(Vmove, AnEffectThatEndsByItselfLetsTheStickGoAndAnIdleStickTakesNoSteps)
{
    VTAB table;
    VMOVE move;
    vmove_Start(&move, 0);
    Take(&move, &table, Constant(0, 0, 0x4000, 0x7FFF, 300)); // 300 ms to the left
    Take(&move, &table, TableEvent(REC_PLAY, 1000, 0, 1));
    int32_t leftmost = 0;
    for (int64_t t = 1000000; t <= 1300000; t += 10000) {
        vmove_Advance(&move, &table, t);
        if (move.axis[0] < leftmost) leftmost = move.axis[0];
    }
    EXPECT_LT(leftmost, -20000);
    EXPECT_EQ(vmove_Playing(&table, 1300000), 0);
    EXPECT_EQ(vmove_Busy(&move, &table, 1300000), 1); // still swinging
    RunUntil(&move, &table, 1300000, 9000000);
    EXPECT_EQ(vmove_Busy(&move, &table, 9000000), 0);

    // Idle: an hour later nothing was stepped and nothing allocated.
    const FORCE_STICK_BODY before = move.body;
    const int64_t allocations = alloc_Count();
    EXPECT_EQ(vmove_Advance(&move, &table, 3600000000LL), 0);
    EXPECT_EQ(alloc_Count(), allocations);
    EXPECT_EQ(move.body.position[0], before.position[0]);
    EXPECT_EQ(move.body.timeUs, 3600000000LL);
}

TEST(Vmove, AStepWhilePlayingAllocatesNothing)
{
    VTAB table;
    VMOVE move;
    vmove_Start(&move, 0);
    Take(&move, &table, Constant(0, 0, 0xC000, 0x7FFF));
    Take(&move, &table, TableEvent(REC_PLAY, 0, 0, 1));
    const int64_t allocations = alloc_Count();
    RunUntil(&move, &table, 0, 1000000);
    EXPECT_EQ(alloc_Count(), allocations);
    EXPECT_GT(move.axis[0], 0);
}

} // namespace
