// Sticks that come and go while the device layer runs: the list follows,
// the current stick is kept, lost and found again by the choice rules.
#include <poll.h>

#include <cstring>

#include "joy_fixture.h"

namespace {

// Adds two helpers over JoyTest. Add registers a fake device with the same instance and product
// name, so Named can find its record by product name. change_ takes the report of each list
// update.
class HotplugTest : public JoyTest {
protected:
    // Starts from fake_DefaultDesc and overrides only the name, force feedback and the two
    // identity strings. It returns the fake's handle, which the tests later pass to
    // fake_SetPlugged.
    static int32_t Add(const char* name, int32_t forceFeedback, const char* physical = "usb-1/input0",
                       const char* unique = "")
    {
        FAKE_DEVICE_DESC desc = fake_DefaultDesc();
        desc.instanceName = name;
        desc.productName = name;
        desc.forceFeedback = forceFeedback;
        desc.physicalPath = physical;
        desc.uniqueId = unique;
        return fake_AddDevice(&desc);
    }

    // Walks the list from ejoy_InfoFirst through next and returns the first record whose
    // productName matches. It returns nullptr when none does, which the tests use to check that a
    // record has left the list.
    static EJOY_INFO* Named(const char* name)
    {
        for (EJOY_INFO* walk = ejoy_InfoFirst(); walk != nullptr; walk = walk->next) {
            if (std::strcmp(walk->productName, name) == 0) {
                return walk;
            }
        }
        return nullptr;
    }

    // One report reused by every update in a test; each check reads it right after the latest
    // ejoy_InfoUpdateList or ejoy_InfoTakeChanges call.
    EJOY_LIST_CHANGE change_ = {};
};

TEST_F(HotplugTest, ListFollowsSticksPluggedInAndPulledOut)
{
    // The handle is kept only for completeness; this stick stays plugged throughout, and Init
    // makes it current as the only one.
    const int32_t first = Add("First", 1);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* current = ejoy_InfoCurrent();
    ASSERT_EQ(current, Named("First"));

    // ejoy_InfoUpdateList returns 1 when the list changed and 0 when it did not, as the asserts
    // below rely on.
    EXPECT_EQ(ejoy_InfoUpdateList(&change_), 0) << "nothing came or went";
    EXPECT_EQ(ejoy_InfoCount(), 1);

    // A different physical path gives the second stick its own identity.
    const int32_t second = Add("Second", 1, "usb-2/input0");
    ASSERT_EQ(ejoy_InfoUpdateList(&change_), 1);
    EXPECT_EQ(change_.added, 1);
    EXPECT_EQ(change_.removed, 0);
    EXPECT_EQ(change_.firstAdded, Named("Second"));
    EXPECT_EQ(ejoy_InfoLast(), Named("Second"));
    EXPECT_EQ(ejoy_InfoCount(), 2);
    EXPECT_EQ(ejoy_InfoCurrent(), current) << "a new stick never takes over the current one";
    EXPECT_EQ(change_.currentChosen, 0);

    // The stick removed here is not the current one, so currentLost stays 0 and its record simply
    // leaves the list.
    fake_SetPlugged(second, 0);
    ASSERT_EQ(ejoy_InfoUpdateList(&change_), 1);
    EXPECT_EQ(change_.removed, 1);
    EXPECT_EQ(change_.currentLost, 0);
    EXPECT_EQ(ejoy_InfoCount(), 1);
    EXPECT_EQ(Named("Second"), nullptr);
    EXPECT_EQ(ejoy_InfoCurrent(), current);
    EXPECT_EQ(fake_LiveDevices(), 1) << "the gone stick's interface is released";
    (void)first;
}

TEST_F(HotplugTest, CurrentStickThatGoesIsKeptUnpluggedWithItsEffectsDropped)
{
    const int32_t wheel = Add("Wheel", 1);
    Add("Pad", 1, "usb-2/input0");
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* current = ejoy_InfoCurrent();
    ASSERT_EQ(current, Named("Wheel"));
    // A started force effect gives the loss something to release, which fake_LiveEffects checks
    // below.
    ASSERT_NE(ejoy_EffectForceCreate(current, "Force", EJOY_KIND_FORCE, 0.0f, 0.5f, nullptr), nullptr);
    ASSERT_EQ(ejoy_EffectStart(current->effectFirst), 0);
    // Polling before and after moving the axis proves the device was live and reporting before the
    // unplug.
    ejoy_InfoPoll(current);
    fake_SetAxis(wheel, DIJOFS_X, 1000);
    ejoy_InfoPoll(current);
    ASSERT_EQ(current->x, 1000);

    fake_SetPlugged(wheel, 0);
    ASSERT_EQ(ejoy_InfoUpdateList(&change_), 1);
    EXPECT_EQ(change_.currentLost, 1);
    EXPECT_EQ(change_.removed, 1);
    EXPECT_EQ(ejoy_InfoCurrent(), current) << "still current, as the unplugged stick";
    EXPECT_EQ(current->unplugged, 1);
    EXPECT_EQ(current->attached, 0);
    EXPECT_EQ(current->forceFeedback, 0);
    EXPECT_EQ(current->device, nullptr);
    EXPECT_EQ(current->effectCount, 0);
    EXPECT_EQ(fake_LiveEffects(), 0) << "its effects are released";
    EXPECT_EQ(ejoy_InfoCount(), 1) << "the list holds only the pad";
    EXPECT_EQ(Named("Wheel"), nullptr);
    // With no device left, the kept record acts like a detached one: a poll gives rest values,
    // stopping effects succeeds with nothing to stop, and acquiring is refused.
    ejoy_InfoPoll(current);
    EXPECT_EQ(current->x, EJOY_AXIS_REST);
    EXPECT_EQ(current->buttons, 0u);
    EXPECT_EQ(ejoy_InfoStopEffects(current), 0);
    EXPECT_EQ(ejoy_InfoAcquire(current), -1);
}

// Which stick a returning or new one is, and who becomes current.
struct ReturnCase {
    // Shown by SCOPED_TRACE so a failing row names itself.
    const char* label;
    const char* name; // name of the stick plugged in after the wheel went
    const char* physical;
    // Besides the returning stick's serial, this also decides whether the original wheel gets one
    // (see where the wheel is added).
    const char* unique;
    int32_t forceFeedback;
    int32_t returned; // 1: it is the wheel come back
    int32_t current;  // 1: it becomes current
};

TEST_F(HotplugTest, UnpluggedCurrentStickBecomesCurrentWhenTheSameStickReturns)
{
    // A stick counts as the wheel come back when its name matches, and then its serial when both
    // have one, or else its port. Row two returns at usb-7 with SN1, matching the wheel's SN1. Row
    // three keeps usb-1 but carries SN2, so it does not match. Force feedback plays no part (last
    // row).
    const ReturnCase cases[] = {
        {"same port, no serial", "Wheel", "usb-1/input0", "", 1, 1, 1},
        {"other port, same serial", "Wheel", "usb-7/input0", "SN1", 1, 1, 1},
        {"same port, other serial", "Wheel", "usb-1/input0", "SN2", 1, 0, 0},
        {"other port, no serial", "Wheel", "usb-7/input0", "", 1, 0, 0},
        {"same port, other name", "Pedals", "usb-1/input0", "SN1", 1, 0, 0},
        {"returns without force feedback", "Wheel", "usb-1/input0", "SN1", 0, 1, 1},
    };
    for (const ReturnCase& row : cases) {
        SCOPED_TRACE(row.label);
        // Each row starts from an empty fake and, through the Shutdown at the end of the loop,
        // from a stopped layer.
        fake_Reset();
        // A row with any serial gives the original wheel "SN1", so the serial rows compare SN1
        // with row.unique; rows with no serial compare ports only.
        const int32_t wheel = Add("Wheel", 1, "usb-1/input0", row.unique[0] != '\0' ? "SN1" : "");
        ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
        EJOY_INFO* lost = ejoy_InfoCurrent();
        fake_SetPlugged(wheel, 0);
        ASSERT_EQ(ejoy_InfoUpdateList(&change_), 1);
        ASSERT_EQ(ejoy_InfoCurrent(), lost);

        // At another node: the input layer lists it as a new instance.
        Add(row.name, row.forceFeedback, row.physical, row.unique);
        ASSERT_EQ(ejoy_InfoUpdateList(&change_), 1);
        EXPECT_EQ(change_.currentReturned, row.returned);
        EXPECT_EQ(change_.currentChosen, 0) << "an unplugged current stick still counts as current";
        // A returning stick takes the place of the lost record as current and has a live device;
        // otherwise the unplugged record stays current.
        if (row.current != 0) {
            EXPECT_EQ(ejoy_InfoCurrent(), change_.firstAdded);
            EXPECT_EQ(ejoy_InfoCurrent()->unplugged, 0);
            EXPECT_NE(ejoy_InfoCurrent()->device, nullptr);
        } else {
            EXPECT_EQ(ejoy_InfoCurrent(), lost);
            EXPECT_EQ(lost->unplugged, 1);
        }
        ejoy_InfoShutdown();
    }
}

TEST_F(HotplugTest, NewStickBecomesCurrentOnlyWhenNoneIs)
{
    // Init with no devices succeeds and leaves no current stick, which is the case under test.
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    ASSERT_EQ(ejoy_InfoCurrent(), nullptr);

    // A plain pad and a force-feedback stick at once: the stick is preferred.
    Add("Pad", 0, "usb-2/input0");
    // Both arrive in the same update, with the pad added first; the choice still goes to the
    // force-feedback stick.
    Add("Stick", 1, "usb-3/input0");
    ASSERT_EQ(ejoy_InfoUpdateList(&change_), 1);
    EXPECT_EQ(change_.added, 2);
    EXPECT_EQ(change_.currentChosen, 1);
    EXPECT_EQ(ejoy_InfoCurrent(), Named("Stick"));

    // Another force-feedback stick later: the current one stays.
    Add("Wheel", 1, "usb-4/input0");
    ASSERT_EQ(ejoy_InfoUpdateList(&change_), 1);
    EXPECT_EQ(change_.currentChosen, 0);
    EXPECT_EQ(ejoy_InfoCurrent(), Named("Stick"));
}

TEST_F(HotplugTest, LonePlainStickBecomesCurrentWhenNoneIs)
{
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    // With nothing else on offer, a stick without force feedback is taken.
    Add("Pad", 0);
    ASSERT_EQ(ejoy_InfoUpdateList(&change_), 1);
    EXPECT_EQ(ejoy_InfoCurrent(), Named("Pad"));
}

TEST_F(HotplugTest, ChoosingAnotherStickForgetsTheUnpluggedOne)
{
    const int32_t wheel = Add("Wheel", 1);
    Add("Pad", 0, "usb-2/input0");
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    fake_SetPlugged(wheel, 0);
    ASSERT_EQ(ejoy_InfoUpdateList(&change_), 1);
    ASSERT_EQ(ejoy_InfoCurrent()->unplugged, 1);

    // Selecting by hand replaces the unplugged current record.
    ejoy_InfoSelect(Named("Pad"));
    EXPECT_EQ(ejoy_InfoCurrent(), Named("Pad"));
    // This wheel has the same name and port and no serial, which counts as a return in the table
    // above. Because the current stick was changed, nothing is restored.
    Add("Wheel", 1);
    ASSERT_EQ(ejoy_InfoUpdateList(&change_), 1);
    EXPECT_EQ(change_.currentReturned, 0);
    EXPECT_EQ(ejoy_InfoCurrent(), Named("Pad")) << "the user's choice stands";
}

TEST_F(HotplugTest, UnplugAndReturnBetweenTwoUpdatesKeepsTheRecord)
{
    // Both happened before the list was looked at: the same instance is
    // still there, so its record (and current device) simply stays.
    const int32_t wheel = Add("Wheel", 1);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO* current = ejoy_InfoCurrent();
    fake_SetPlugged(wheel, 0);
    fake_SetPlugged(wheel, 1);
    // The fake shows the same instance present again, so the update sees no change at all.
    EXPECT_EQ(ejoy_InfoUpdateList(&change_), 0);
    EXPECT_EQ(ejoy_InfoCurrent(), current);
    EXPECT_EQ(current->unplugged, 0);
}

TEST_F(HotplugTest, FailedEnumerationRemovesNothing)
{
    Add("Wheel", 1);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    // One scripted enumeration failure; the update then reports no change rather than treating
    // every stick as gone.
    fake_Script(FAKE_ENUMDEVICES, FAKE_ANY, FAKE_ANY, DIERR_GENERIC, 1);
    EXPECT_EQ(ejoy_InfoUpdateList(&change_), 0);
    EXPECT_EQ(ejoy_InfoCount(), 1);
    EXPECT_EQ(ejoy_InfoCurrent()->unplugged, 0);
}

TEST_F(HotplugTest, StoppedLayerAndNullAreRefused)
{
    // The layer was never started in this test, so even a valid report is refused.
    EXPECT_EQ(ejoy_InfoUpdateList(&change_), -1);
    EXPECT_EQ(ejoy_InfoUpdateList(nullptr), -1);
    EXPECT_EQ(ejoy_InfoTakeChanges(nullptr), -1);
}

TEST_F(HotplugTest, WatchTurnsThePlugNewsIntoListChanges)
{
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    // Starts the plug watch and returns a pollable descriptor; asking again returns the same one.
    const int32_t fd = ejoy_InfoWatch();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ejoy_InfoWatch(), fd);
    pollfd ready = {fd, POLLIN, 0};
    // A zero timeout only checks readiness without waiting.
    EXPECT_EQ(poll(&ready, 1, 0), 0) << "quiet while nothing happens";
    EXPECT_EQ(ejoy_InfoTakeChanges(&change_), 0);

    const int32_t stick = Add("Stick", 1);
    ready.revents = 0;
    ASSERT_EQ(poll(&ready, 1, 1000), 1) << "readable once a stick came";
    // ejoy_InfoTakeChanges reads the news and updates the list, filling the report as
    // ejoy_InfoUpdateList does; here the new stick also becomes current.
    ASSERT_EQ(ejoy_InfoTakeChanges(&change_), 1);
    EXPECT_EQ(change_.added, 1);
    EXPECT_EQ(ejoy_InfoCurrent(), Named("Stick"));
    ready.revents = 0;
    EXPECT_EQ(poll(&ready, 1, 0), 0) << "the news was read";

    fake_SetPlugged(stick, 0);
    ASSERT_EQ(poll(&ready, 1, 1000), 1);
    ASSERT_EQ(ejoy_InfoTakeChanges(&change_), 1);
    EXPECT_EQ(change_.currentLost, 1);

    // After unwatching, the fake has no watcher left and taking changes finds nothing.
    ejoy_InfoUnwatch();
    EXPECT_EQ(fake_Watching(), 0);
    EXPECT_EQ(ejoy_InfoTakeChanges(&change_), 0);
}

TEST_F(HotplugTest, DescribeTellsWhatTheDeviceSays)
{
    FAKE_DEVICE_DESC desc = fake_DefaultDesc();
    desc.forceFeedback = 1;
    // X, Y and Z make three axes, and one POV object makes one hat.
    desc.objects = FAKE_OBJECTS_XY | FAKE_OBJECT_Z | FAKE_OBJECT_POV0;
    desc.buttons = 12;
    desc.effectSlots = 10;
    desc.hasGain = 0;
    desc.nodePath = "/dev/input/event7";
    desc.physicalPath = "usb-3/input0";
    desc.uniqueId = "SN9";
    fake_AddDevice(&desc);
    ASSERT_EQ(ejoy_InfoInit(nullptr, nullptr), 0);
    EJOY_INFO_DETAILS details;
    ASSERT_EQ(ejoy_InfoDescribe(ejoy_InfoCurrent(), &details), 0);
    EXPECT_STREQ(details.nodePath, "/dev/input/event7");
    EXPECT_STREQ(details.physicalPath, "usb-3/input0");
    EXPECT_STREQ(details.uniqueId, "SN9");
    EXPECT_EQ(details.axes, 3);
    EXPECT_EQ(details.buttons, 12);
    EXPECT_EQ(details.hats, 1);
    EXPECT_EQ(details.effectSlots, 10);
    EXPECT_EQ(details.hasGain, 0);
    EXPECT_EQ(details.hasAutoCenter, 1);
    // A missing record or missing output is refused with -1.
    EXPECT_EQ(ejoy_InfoDescribe(nullptr, &details), -1);
    EXPECT_EQ(ejoy_InfoDescribe(ejoy_InfoCurrent(), nullptr), -1);
}

} // namespace
