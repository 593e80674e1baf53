// vstick: a force-feedback joystick made with uinput, that any program can
// open (SDL, Wine/Proton, fftest, a game) and that tells its owner what the
// program sends.
//
// The kernel holds a program's EVIOCSFF (upload) and EVIOCRMFF (erase)
// until the device answers (linux/uinput.h: UI_BEGIN_FF_UPLOAD /
// UI_END_FF_UPLOAD, UI_BEGIN_FF_ERASE / UI_END_FF_ERASE), so the owner must
// call vstick_Service whenever the descriptor is readable. The kernel has
// checked every request already (type and waveform advertised, slot owned
// by the program, update of the same type), so the device takes each one.
// Plays, stops, gain and autocentre arrive as EV_FF events.
#pragma once

#include <linux/input.h>
#include <linux/uinput.h>

#include <cstdint>

// Effect slots of the virtual stick.
inline constexpr int32_t VSTICK_EFFECTS = 16;
// Buttons: BTN_TRIGGER .. BTN_DEAD.
inline constexpr int32_t VSTICK_BUTTONS = 16;
// Size of an error text.
inline constexpr int32_t VSTICK_ERROR_BYTES = 512;

inline constexpr const char* VSTICK_NAME = "Stickwise Virtual Force-Feedback Stick";

struct VSTICK {
    int fd = -1;
    char node[64] = ""; // /dev/input/eventN, empty while unknown
    char name[80] = "";
    int32_t effectsMax = 0;
    uint16_t vendor = 0;
    uint16_t product = 0;
};

// What the device side is told. Every member may be null.
struct VSTICK_HANDLER {
    void* context;
    // An upload: effect as sent (effect->id is the slot), old the effect it
    // replaces (null for a new one). Gives the answer: 0, or a negative errno.
    int32_t (*upload)(void* context, const ff_effect* effect, const ff_effect* old);
    // An erase of slot id (also when the program closes the device holding it).
    void (*erase)(void* context, int32_t id);
    // An EV_FF event: a slot with value (0 stop, n play n times), FF_GAIN or
    // FF_AUTOCENTER with 0..0xFFFF.
    void (*ff)(void* context, int32_t code, int32_t value);
};

// Creates the virtual stick: axes X Y Z RX RY RZ (-32768..32767), one hat,
// VSTICK_BUTTONS buttons, every kernel effect type and waveform, gain,
// autocentre, VSTICK_EFFECTS slots. name null gives VSTICK_NAME. Gives 0,
// or -1 with the reason and its fix in error (VSTICK_ERROR_BYTES) and
// errno set: EACCES or EPERM without write access to /dev/uinput, ENOENT
// without the uinput module.
int32_t vstick_Create(const char* name, VSTICK* out, char* error);

// Makes the device fd has been set up for (its UI_SET_* bits given), with
// setup's ids, name and effect slots, and fills out; fd is out's from then
// on, or closed on failure. Gives 0, or -1 with the reason in error
// (VSTICK_ERROR_BYTES) and errno set. vstick_Create and the twin use it.
int32_t vstick_Finish(int fd, const struct uinput_setup* setup, VSTICK* out, char* error);

// Answers every request waiting on the device and passes each to handler.
// Gives the number handled, 0 when none was waiting, -1 when the device
// failed (errno set).
int32_t vstick_Service(VSTICK* stick, const VSTICK_HANDLER* handler);

// Sends one input event followed by a SYN_REPORT. Gives 0 or -1.
int32_t vstick_Emit(VSTICK* stick, uint16_t type, uint16_t code, int32_t value);

// Sends the stick's position, ABS_X x and ABS_Y y, in one report (one
// write, one SYN_REPORT). Gives 0 or -1.
int32_t vstick_EmitStick(VSTICK* stick, int32_t x, int32_t y);

// Writes one EV_FF event to an event node opened for writing (a real
// stick's, or another virtual stick's): code a slot with value 0 stop / n
// plays, or FF_GAIN / FF_AUTOCENTER with 0..0xFFFF. Gives 0, or -errno.
int vstick_WriteFf(int fd, uint16_t code, int32_t value);

// Destroys the device (programs see it vanish) and closes it. Null or
// closed: nothing.
void vstick_Destroy(VSTICK* stick);

// The sentence naming the fix for a /dev/uinput that cannot be opened with
// errno error (EACCES, EPERM, ENOENT ...), for the permission doctor too.
const char* vstick_AccessAdvice(int error);

// Whether this process may open path (null: /dev/uinput) for reading and
// writing as vstick_Create does, found by opening and closing it (no device
// is made; ACLs such as udev's uaccess count). Gives 0, or the errno of the
// failed open: EACCES or EPERM without the access, ENOENT without the node.
int vstick_UinputAccess(const char* path);
