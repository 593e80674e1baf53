// The effect table rebuilt from events: states in time (a played effect
// ends after delay + count * length, a length of 0 never), updates, erases
// and refused requests.
#include "virtual/vtab.h"

#include <gtest/gtest.h>

#include "recording_support.h"

namespace {

REC_EVENT Upload(int64_t ms, int32_t id, uint16_t length, uint16_t delay, int32_t update = 0)
{
    REC_EVENT event = TableEvent(REC_UPLOAD, ms, id);
    event.update = update;
    event.effect.type = FF_CONSTANT;
    event.effect.id = static_cast<int16_t>(id);
    event.effect.replay = {length, delay};
    return event;
}

TEST(Vtab, StatesFollowThePlaysInTime)
{
    VTAB table;
    REC_EVENT upload = Upload(0, 1, 100, 50);
    EXPECT_EQ(vtab_Apply(&table, &upload), VTAB_EMPTY);
    EXPECT_EQ(vtab_StateAt(&table, 1, 0), VTAB_LOADED);
    REC_EVENT play = TableEvent(REC_PLAY, 1000, 1, 2);
    EXPECT_EQ(vtab_Apply(&table, &play), VTAB_LOADED);
    // Two plays of 100 ms after a 50 ms delay: playing until 1250 ms.
    EXPECT_EQ(vtab_StateAt(&table, 1, 1249999), VTAB_PLAYING);
    EXPECT_EQ(vtab_StateAt(&table, 1, 1250000), VTAB_STOPPED);
    EXPECT_EQ(table.slots[1].plays, 1u);

    // An update while playing says so, and keeps the play count.
    REC_EVENT again = TableEvent(REC_PLAY, 2000, 1, 1);
    vtab_Apply(&table, &again);
    REC_EVENT update = Upload(2100, 1, 300, 0, 1);
    EXPECT_EQ(vtab_Apply(&table, &update), VTAB_PLAYING);
    EXPECT_EQ(table.slots[1].plays, 2u);
    EXPECT_EQ(vtab_StateAt(&table, 1, 2299000), VTAB_PLAYING);
    REC_EVENT stop = TableEvent(REC_STOP, 2200, 1);
    EXPECT_EQ(vtab_Apply(&table, &stop), VTAB_PLAYING);
    EXPECT_EQ(vtab_StateAt(&table, 1, 2200000), VTAB_STOPPED);

    REC_EVENT erase = TableEvent(REC_ERASE, 3000, 1);
    EXPECT_EQ(vtab_Apply(&table, &erase), VTAB_STOPPED);
    EXPECT_EQ(vtab_StateAt(&table, 1, 3000000), VTAB_ERASED);
    // A new upload into the slot starts its count afresh.
    REC_EVENT fresh = Upload(4000, 1, 0, 0);
    EXPECT_EQ(vtab_Apply(&table, &fresh), VTAB_ERASED);
    EXPECT_EQ(table.slots[1].plays, 0u);
    REC_EVENT endless = TableEvent(REC_PLAY, 5000, 1, 1);
    vtab_Apply(&table, &endless);
    EXPECT_EQ(vtab_StateAt(&table, 1, 999999999), VTAB_PLAYING);
}

TEST(Vtab, RefusalsGainAndStrayIdsChangeOnlyWhatTheyShould)
{
    VTAB table;
    REC_EVENT refused = Upload(0, 2, 10, 0);
    refused.result = -22;
    vtab_Apply(&table, &refused);
    EXPECT_EQ(vtab_StateAt(&table, 2, 0), VTAB_EMPTY);
    REC_EVENT gain = TableEvent(REC_GAIN, 0, 0, 49152);
    REC_EVENT centre = TableEvent(REC_AUTOCENTER, 0, 0, 0);
    EXPECT_EQ(table.gain, -1);
    vtab_Apply(&table, &gain);
    vtab_Apply(&table, &centre);
    EXPECT_EQ(table.gain, 49152);
    EXPECT_EQ(table.autocenter, 0);
    REC_EVENT stray = TableEvent(REC_PLAY, 0, VTAB_SLOTS, 1);
    EXPECT_EQ(vtab_Apply(&table, &stray), VTAB_EMPTY);
    REC_EVENT stopIdle = TableEvent(REC_STOP, 0, 3);
    vtab_Apply(&table, &stopIdle);
    EXPECT_EQ(vtab_StateAt(&table, 3, 0), VTAB_EMPTY);
    // A play of a slot without an effect (never uploaded, or erased) plays nothing.
    REC_EVENT playNothing = TableEvent(REC_PLAY, 0, 4, 1);
    EXPECT_EQ(vtab_Apply(&table, &playNothing), VTAB_EMPTY);
    EXPECT_EQ(vtab_StateAt(&table, 4, 0), VTAB_EMPTY);
    REC_EVENT upload = Upload(1, 4, 0, 0);
    REC_EVENT erase = TableEvent(REC_ERASE, 2, 4);
    REC_EVENT playErased = TableEvent(REC_PLAY, 3, 4, 1);
    vtab_Apply(&table, &upload);
    vtab_Apply(&table, &erase);
    EXPECT_EQ(vtab_Apply(&table, &playErased), VTAB_ERASED);
    EXPECT_EQ(vtab_StateAt(&table, 4, 3000), VTAB_ERASED);
    EXPECT_EQ(table.slots[4].plays, 0u);
    EXPECT_STREQ(vtab_StateName(VTAB_PLAYING), "playing");
    EXPECT_EQ(vtab_Apply(nullptr, &gain), -1);
}

} // namespace
