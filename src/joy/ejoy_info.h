// ejoy_info: the joystick device layer.
//
// Opens the input layer, enumerates every joystick into an EJOY_INFO record
// (one tagged block "_EJOY_INFO" holding the record and both names), keeps
// the records in the device list in enumeration order, chooses the current
// device, and acquires and polls devices. Every input-layer result that
// matters is reported into the last-result text (joy/ejoy_result.h).
// Module-wide state, main thread only.
//
// Life: stopped -> ejoy_InfoInit -> running -> ejoy_InfoShutdown -> stopped.
// Init while running shuts down first, so every record and effect is rebuilt.
//
// Joysticks that come and go while the layer runs: ejoy_InfoUpdateList
// enumerates again and turns the difference into list changes (new records
// at the end, vanished ones removed), keeping the current device current.
// A current device that vanishes is dropped from the list but stays the
// current device, unplugged (no interface, no effects, rest values), until
// the same stick returns (same product name, and the same unique id when
// both have one, else the same physical path), which then becomes current,
// or until another device is selected. A new device becomes current only
// when there is none. ejoy_InfoWatch gives the descriptor to wait on.
#pragma once

#include <cstdint>

#include "joy/ejoy_result.h"
#include "platform/dinput/dinput.h"

struct EJOY_EFFECT;

// Number of hats and of recorded buttons.
inline constexpr int32_t EJOY_HAT_COUNT = 4;
inline constexpr int32_t EJOY_BUTTON_COUNT = 16;

// Longest name kept in a record; longer names are cut to this length.
inline constexpr int32_t EJOY_NAME_MAX = 259;

// Rest values of the state fields: what a device that is not polled shows.
inline constexpr int32_t EJOY_AXIS_REST = 32768; // X, Y, rudder, U, V
inline constexpr int32_t EJOY_THROTTLE_REST = 0; // throttle (Z)
inline constexpr uint32_t EJOY_HAT_REST = 65535; // hats: reads as centred

// One joystick device. Every field is 0/1 flags or values as noted; read them
// freely, write only listIndex (the joystick list page owns it).
struct EJOY_INFO {
    EJOY_INFO* next;                // following device of the list, or null
    EJOY_INFO* prev;                // preceding device, or null
    GUID guidInstance;              // the enumerated instance
    GUID guidProduct;               // the enumerated product
    char* instanceName;             // zero-terminated, stored behind the record
    char* productName;              // zero-terminated, stored behind instanceName
    int32_t attached;               // 1: the device reported itself attached
    int32_t hasThrottle;            // 1: a Z axis exists
    int32_t hasRudder;              // 1: an Rz axis exists
    int32_t hasU;                   // 1: a first slider exists
    int32_t hasV;                   // 1: a second slider exists
    int32_t hasHat[EJOY_HAT_COUNT]; // 1: hat n+1 exists
    int32_t forceFeedback;          // 1: the device plays force feedback
    // Last polled state (raw values, axes 0..65535, hats in hundredths of
    // a degree clockwise from forward or centred); rest values otherwise.
    int32_t x;
    int32_t y;
    int32_t throttle;
    int32_t rudder;
    int32_t u;
    int32_t v;
    uint32_t hat[EJOY_HAT_COUNT];
    uint32_t buttons;            // bit n set while button n+1 (n = 0..15) is down
    int32_t listIndex;           // line of the device in the joystick list; 0 at creation
    IDirectInputDevice2* device; // owned by the record
    EJOY_EFFECT* effectFirst;    // the device's effect list (joy/ejoy_effect.h)
    EJOY_EFFECT* effectLast;
    int32_t effectCount;
    // Counts the changes after which an effect the device had no free slot
    // for is tried again: stopping all effects, a new hold of the device.
    uint32_t slotEpoch;
    // 1: the current device that went away. It is off the device list, has
    // no interface and no effects, and shows its rest values.
    int32_t unplugged;
    // The device's answer to the latest acquire or poll, and that step.
    EJOY_ANSWER answer;
};

// What a device says about itself beyond its record (ejoy_InfoDescribe).
struct EJOY_INFO_DETAILS {
    char nodePath[EJOY_NAME_MAX + 1];     // e.g. "/dev/input/event5"; "" when it has none
    char physicalPath[EJOY_NAME_MAX + 1]; // where it is plugged in; "" when unknown
    char uniqueId[EJOY_NAME_MAX + 1];     // its serial; "" when none
    int32_t axes;                         // counts it reports
    int32_t buttons;
    int32_t hats;
    int32_t effectSlots;   // effects it holds at once, 0 without force feedback
    int32_t hasGain;       // 1: it has a gain control
    int32_t hasAutoCenter; // 1: it has an auto-centre spring
};

// What one ejoy_InfoUpdateList changed.
struct EJOY_LIST_CHANGE {
    int32_t added;           // records appended to the list
    int32_t removed;         // records that went away (the current one included)
    EJOY_INFO* firstAdded;   // first appended record, the others follow it to the end; or null
    int32_t currentLost;     // 1: the current device went away and is now unplugged
    int32_t currentReturned; // 1: the unplugged current device came back and is current again
    int32_t currentChosen;   // 1: a new device became current because there was none
};

// Starts the layer: opens the input layer, builds the device list and makes
// the default device (ejoy_InfoGetDefault) current. Shuts down first when
// already running.
//   instance: the program's instance handle (opaque, may be null).
//   window:   the main window, used for the exclusive cooperative level
//             (opaque, may be null).
// Result: 0 when the layer runs (also with no joystick at all), -1 when the
// input layer does not open (the layer stays stopped, the list empty).
int32_t ejoy_InfoInit(void* instance, void* window);

// The function ejoy_InfoInit opens the input layer with; same contract as
// DirectInputCreateA. Lets tests stand in for the opening (and its failure).
typedef HRESULT (*EJOY_INPUT_CREATE)(void* instance, uint32_t version, IDirectInput** out, void* outer);

// Chooses the function later ejoy_InfoInit calls use; null restores
// DirectInputCreateA.
void ejoy_InfoSetInputCreate(EJOY_INPUT_CREATE create);

// Ends the layer: destroys every device with its effects and releases the
// input layer. Does nothing while stopped.
void ejoy_InfoShutdown(void);

// Gives 1 while the layer runs, else 0.
int32_t ejoy_InfoIsInitialised(void);

// Rebuilds the device list: destroys the old one, then enumerates every
// joystick (attached or not) and creates a record for each that opens.
// The current device becomes null when it was on the old list.
// Devices that fail to open are skipped. Without the input layer the list
// stays empty.
void ejoy_InfoCreateList(void);

// Opens one device and appends its record to the device list.
//   guidInstance, guidProduct: the enumerated GUIDs; null refused.
//   instanceName, productName: zero-terminated texts; null refused. Only the
//     first EJOY_NAME_MAX characters are kept.
// Result: the new record, or null (input layer not open, a null argument,
// the device does not open, no memory): nothing is then added and every
// interface obtained is released. A device that opens but fails its
// capability query, or is not attached, is kept with all its has-flags and
// its force-feedback flag at 0.
EJOY_INFO* ejoy_InfoCreate(const GUID* guidInstance, const GUID* guidProduct, const char* instanceName,
                           const char* productName);

// Destroys one device: stops and destroys its effects, clears the current
// device if it was this one, unlinks it, releases its interface and frees
// the record. The unplugged current device is freed likewise. Null, or a
// record that is neither on the device list nor the unplugged one: nothing.
void ejoy_InfoDestroy(EJOY_INFO* device);

// Destroys every device of the list, first to last, and the unplugged one.
void ejoy_InfoDestroyList(void);

// Makes device (or null) the current device. Creates, starts or stops nothing.
// An unplugged current device is let go (freed) when another is selected.
void ejoy_InfoSelect(EJOY_INFO* device);

// Enumerates the joysticks again and brings the list in line: a device not
// on the list gets a record at its end (ejoy_InfoCreate; the caller gives
// new records their effects), a listed device that is no longer enumerated
// is destroyed, or, when it is the current device, unplugged (see the top
// of this header). Then the current device is chosen: the unplugged one's
// return if it came back; else, when there is no current device, the first
// new attached device with force feedback, else the first new attached one.
//   change: receives what changed; null refused.
// Result: 1 when the list or the current device changed, 0 when not, -1
// while the layer is stopped or for null (*change is zeroed when given).
int32_t ejoy_InfoUpdateList(EJOY_LIST_CHANGE* change);

// Starts watching for joysticks that come and go (dinput_WatchDevices).
// Gives the descriptor to wait on for readability, -1 when nobody can tell.
int32_t ejoy_InfoWatch(void);

// Reads the watch; when devices came or went, ejoy_InfoUpdateList(change).
// Result: as ejoy_InfoUpdateList, 0 when the watch held no news (*change
// zeroed).
int32_t ejoy_InfoTakeChanges(EJOY_LIST_CHANGE* change);

// Stops the watch. Nothing while not watching.
void ejoy_InfoUnwatch(void);

// Reads what device says about itself into *details (GetCapabilities and
// the properties of the input layer; not reported). Works on a device that
// went away; an unplugged record without an interface gives empty texts and
// zero counts.
// Result: 0, or -1 for null arguments (details untouched).
int32_t ejoy_InfoDescribe(EJOY_INFO* device, EJOY_INFO_DETAILS* details);

// Gives the preferred device: the first attached device with force feedback,
// else the first attached device, else null. Detached devices are never chosen.
EJOY_INFO* ejoy_InfoGetDefault(void);

// Gives the first device whose listIndex equals index, or null.
EJOY_INFO* ejoy_InfoFindByIndex(int32_t index);

// Device list and current device.
EJOY_INFO* ejoy_InfoFirst(void);   // first record, or null; walk along next
EJOY_INFO* ejoy_InfoLast(void);    // last record, or null
int32_t ejoy_InfoCount(void);      // number of records
EJOY_INFO* ejoy_InfoCurrent(void); // current device, or null

// Switches the auto-centre spring of a force-feedback device.
//   device: the record; null refused. on: non-zero on, 0 off.
// Result: 0 on success; -1 for null, a device without force feedback or a
// refused property.
int32_t ejoy_InfoSetAutoCenter(EJOY_INFO* device, int32_t on);

// Puts the rest values into the state fields of device. Null: nothing.
void ejoy_InfoResetState(EJOY_INFO* device);

// Acquires device for exclusive use.
// Result: 1 when this call acquired it (every effect of the device is then
// reset, so that its next start sends all its parameters again), 0 when it
// was held already, -1 when it is not held, or for null or a device without
// an interface. device->answer gets the device's answer, step "acquire".
int32_t ejoy_InfoAcquire(EJOY_INFO* device);

// Refreshes the state fields of device: rest values first, then (attached
// devices only) acquire, poll (device->answer: step "poll") and read the
// state. Axes without a has-flag
// keep their rest value; buttons 1 to 16 make the mask. Any failure (a lost
// device, say) leaves the rest values. Null: nothing. Allocates nothing.
void ejoy_InfoPoll(EJOY_INFO* device);

// Stops every effect of device, first to last. Effects refused for want of a
// free slot are tried again on their next start (the device's slotEpoch
// moves on); when the device was full (ejoy_InfoSlotsFull), it is also let
// go (Unacquire), which unloads the stopped effects so that the ones asked
// for next get the slots.
// Result: 0, or -1 for null.
int32_t ejoy_InfoStopEffects(EJOY_INFO* device);

// 1 when the device refused an effect for want of a free effect slot
// (DIERR_DEVICEFULL) and nothing changed since, so the effect is left out
// while the ones that fit play; 0 otherwise (also for null).
int32_t ejoy_InfoSlotsFull(const EJOY_INFO* device);
