// The settings record, its defaults and the request pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "feedback/ffb_settings.h"
#include "ffb_test_support.h"
#include "util/emem.h"

namespace {

// No SetUp, so each test calls ffb_Init with its own size. TearDown restores the default
// allocator, frees the pool and resets the settings.
class FfbPoolTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        emem_SetAllocator(nullptr);
        ffb_Shutdown();
        ffb_SetDefaults();
    }

    // The pending queue walked head to tail, checking the back links too.
    static std::vector<FEEDBACK_EVENT*> Pending()
    {
        // Besides the order, checks that each prev link points back to the entry before it, that
        // every queued entry is marked in use, and that the walk's length equals PendingCount.
        std::vector<FEEDBACK_EVENT*> order;
        FEEDBACK_EVENT* previous = nullptr;
        for (FEEDBACK_EVENT* e = ffb_EventFirstPending(); e != nullptr; e = e->next) {
            EXPECT_EQ(e->prev, previous);
            EXPECT_EQ(e->inUse, 1);
            order.push_back(e);
            previous = e;
        }
        EXPECT_EQ(static_cast<int32_t>(order.size()), ffb_PendingCount());
        return order;
    }
};

// Any count below one, including INT32_MIN, still gives a pool of exactly one entry. Each Init in
// the loop replaces the previous pool.
TEST_F(FfbPoolTest, CountBelowOneMakesExactlyOneEntry)
{
    for (int32_t count : {0, -5, INT32_MIN}) {
        ASSERT_EQ(ffb_Init(count), 0) << count;
        EXPECT_EQ(ffb_FreeCount(), 1);
        EXPECT_NE(ffb_EventAcquire(), nullptr);
        EXPECT_EQ(ffb_EventAcquire(), nullptr);
    }
}

// Acquire both takes an entry from the free list and appends it to the pending queue, so 20
// acquires alone give 20 pending and 0 free.
TEST_F(FfbPoolTest, TwentyFirstRequestIsDroppedUntilOneIsReleased)
{
    ASSERT_EQ(ffb_Init(20), 0);
    std::vector<FEEDBACK_EVENT*> taken;
    for (int i = 0; i < 20; i++) taken.push_back(ffb_EventAcquire());
    EXPECT_EQ(ffb_EventAcquire(), nullptr);
    EXPECT_EQ(ffb_PendingCount(), 20);
    EXPECT_EQ(ffb_FreeCount(), 0);
    EXPECT_EQ(Pending(), taken); // queue keeps the order of the requests

    ffb_EventRelease(taken[0]);
    // With a single free entry, the next acquire must return the one just released.
    EXPECT_EQ(ffb_EventAcquire(), taken[0]);
}

// Releasing the middle entry relinks a and c. A repeated release, an object from outside the pool,
// a pointer that does not start an entry, and null must all leave the counts and the queue
// unchanged.
TEST_F(FfbPoolTest, ReleaseUnlinksFromTheMiddleAndIgnoresRepeatsAndStrangers)
{
    ASSERT_EQ(ffb_Init(4), 0);
    FEEDBACK_EVENT* a = ffb_EventAcquire();
    FEEDBACK_EVENT* b = ffb_EventAcquire();
    FEEDBACK_EVENT* c = ffb_EventAcquire();

    ffb_EventRelease(b);
    EXPECT_EQ(Pending(), (std::vector<FEEDBACK_EVENT*>{a, c}));
    EXPECT_EQ(b->inUse, 0);
    EXPECT_EQ(ffb_FreeCount(), 2);

    ffb_EventRelease(b); // already free
    FEEDBACK_EVENT stranger{};
    stranger.inUse = 1;
    ffb_EventRelease(&stranger); // not from the pool
    // Points 4 bytes into a: inside the pool, but not at the start of an entry.
    ffb_EventRelease(reinterpret_cast<FEEDBACK_EVENT*>(reinterpret_cast<char*>(a) + 4));
    ffb_EventRelease(nullptr);
    EXPECT_EQ(ffb_FreeCount(), 2);
    EXPECT_EQ(Pending(), (std::vector<FEEDBACK_EVENT*>{a, c}));

    // Freed entries go to the tail of the free list: the never-used one comes first.
    FEEDBACK_EVENT* d = ffb_EventAcquire();
    // d is the fourth entry, never handed out until now.
    EXPECT_NE(d, b);
    EXPECT_EQ(ffb_EventAcquire(), b);
    // Newly acquired entries join the pending queue at its tail.
    EXPECT_EQ(Pending(), (std::vector<FEEDBACK_EVENT*>{a, c, d, b}));
}

// Init on a live module frees the old pool first, so the live allocation count is unchanged. It
// also empties the queue and returns the settings to the defaults.
TEST_F(FfbPoolTest, InitAgainFreesTheOldPoolAndResetsTheSettings)
{
    ASSERT_EQ(ffb_Init(20), 0);
    int32_t live = emem_GetLiveCount();
    ffb_EventAcquire();
    ffb_GetSettings()->entry[FFB_JOLT] = FEEDBACK_SETTING{0, 0.3f};

    ASSERT_EQ(ffb_Init(20), 0);
    EXPECT_EQ(emem_GetLiveCount(), live);
    EXPECT_EQ(ffb_PendingCount(), 0);
    EXPECT_EQ(ffb_FreeCount(), 20);
    EXPECT_TRUE(ffbTest_SameSettings(*ffb_GetSettings(), *ffb_GetDefaults()));

    ffb_Shutdown();
    // Shutdown drops the live count by exactly one, so the pool is a single allocation.
    EXPECT_EQ(emem_GetLiveCount(), live - 1);
    EXPECT_EQ(ffb_IsInitialised(), 0);
    EXPECT_EQ(ffb_EventAcquire(), nullptr);
    ffb_Shutdown(); // repeated: nothing
    EXPECT_EQ(emem_GetLiveCount(), live - 1);
}

// Allocation hook that always fails.
void* RefuseMemory(size_t) { return nullptr; }

// A failed Init returns -1 and leaves the module uninitialised with no free entries. The settings
// keep their earlier values (scale 0.5 survives), unlike a successful Init, which resets them.
TEST_F(FfbPoolTest, PoolThatCannotBeAllocatedLeavesTheModuleStopped)
{
    ASSERT_EQ(ffb_Init(20), 0);
    ffb_GetSettings()->entry[FFB_SHOCK].scale = 0.5f;
    // Allocation is refused while release still goes through std::free.
    EMEM_ALLOCATOR refusing{RefuseMemory, nullptr, std::free};
    ASSERT_EQ(emem_SetAllocator(&refusing), 0);

    EXPECT_EQ(ffb_Init(20), -1);
    EXPECT_EQ(ffb_IsInitialised(), 0);
    EXPECT_EQ(ffb_FreeCount(), 0);
    EXPECT_EQ(ffb_EventAcquire(), nullptr);
    EXPECT_EQ(ffb_GetSettings()->entry[FFB_SHOCK].scale, 0.5f);
}

// Plain TEST with no fixture, so it changes the global settings directly. SetDefaults must restore
// enabled 1 and scale 1 on every entry and make the record byte-equal to ffb_GetDefaults.
TEST(FfbSettings, DefaultsAreAllOnAtFullScale)
{
    for (FEEDBACK_SETTING& entry : ffb_GetSettings()->entry) entry = FEEDBACK_SETTING{0, -3.0f};
    ffb_SetDefaults();
    for (const FEEDBACK_SETTING& entry : ffb_GetSettings()->entry) {
        EXPECT_EQ(entry.enabled, 1);
        EXPECT_EQ(entry.scale, 1.0f);
    }
    EXPECT_EQ(emem_Compare(ffb_GetSettings(), ffb_GetDefaults(), sizeof(FEEDBACK_SETTINGS)), 0);
    // Creating effects with a null argument is refused with -1.
    EXPECT_EQ(ffb_CreateEffects(nullptr), -1);
}

} // namespace
