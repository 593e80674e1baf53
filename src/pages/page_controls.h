// page_controls: small helpers the tab pages share for their CTRL records.
//
// Cells are fractions of the page area, each product cut toward zero to a
// whole pixel; the helpers here do that arithmetic, apply one operation to a
// page's whole control array, and wrap the few control messages the pages
// send (texts, check boxes, trackbar positions, enabling). None of them
// allocates, so the per-tick paths may use them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/ctrl.h"
#include "feedback/ffb_settings.h"
#include "joy/ejoy_effect.h"

// length x factor, cut toward zero. factor is taken as written (callers pass
// single-precision factors widened to double where a page asks for them).
int32_t page_Part(int32_t length, double factor);

// Stores a cell in ctrl (x, y, width, height). Null ctrl: nothing.
void page_SetCell(CTRL* ctrl, int32_t x, int32_t y, int32_t width, int32_t height);

// Moves (ctrl_Move) or destroys (ctrl_Destroy) count records of ctrls, in
// array order. Null ctrls or count <= 0: nothing.
void page_MoveAll(CTRL* ctrls, int32_t count);
void page_DestroyAll(CTRL* ctrls, int32_t count);

// Replaces the control's text (WM_SETTEXT). Null ctrl, a control that does
// not exist, or null text: nothing.
void page_SetText(const CTRL* ctrl, const char* text);

// Replaces the control's text only when it differs from cache, then copies
// text into cache (cacheSize bytes including the terminator, cut if longer).
// Lets a tick skip unchanged texts without reading the control back.
// Null arguments or a zero cacheSize: nothing.
void page_SetTextCached(const CTRL* ctrl, const char* text, char* cache, size_t cacheSize);

// Reads the control's text (WM_GETTEXT) into text, at most size bytes with
// the terminator, always terminated. Returns 0, or -1 when an argument is
// null, size is 0 or the control does not exist (text is then emptied when
// it can be).
int32_t page_GetText(const CTRL* ctrl, char* text, size_t size);

// Enables (enabled non-zero) or disables the control. Null ctrl or a control
// that does not exist: nothing.
void page_Enable(const CTRL* ctrl, int32_t enabled);

// 1 when the check box is ticked, 0 when not or when it does not exist.
int32_t page_GetCheck(const CTRL* ctrl);

// Ticks (checked non-zero) or clears the check box without a notification.
// Null ctrl or a control that does not exist: nothing.
void page_SetCheck(const CTRL* ctrl, int32_t checked);

// The trackbar's position; 0 when ctrl is null or the control does not
// exist.
int32_t page_GetPosition(const CTRL* ctrl);

// Moves the trackbar to position (redrawn). Null ctrl or a control that does
// not exist: nothing.
void page_SetPosition(const CTRL* ctrl, int32_t position);

// The trackbar position that shows value: value x 100 rounded to the
// nearest whole number (so 0.37 shows at 37, not 36), limited to the 32-bit
// range; NaN gives 0.
int32_t page_ValueToPosition(float value);

// The value a trackbar position stands for: position x 0.01 in single
// precision.
float page_PositionToValue(int32_t position);

// Takes a scale slider into a settings entry on a tick: when the slider
// stands elsewhere than where the entry's scale would show (limited to the
// slider's range minimum..maximum), the scale becomes position x 0.01.
// So merely showing a page leaves a scale the slider cannot show exactly
// (0.375, or 3.0 on a 0..200 slider) as it was, while every move of the
// slider reaches the entry. Null arguments: nothing.
void page_ReadScale(const CTRL* slider, FEEDBACK_SETTING* entry, int32_t minimum, int32_t maximum);

// "D" for one settings entry: the entry's scale becomes the default scale
// itself and the slider moves to show it. Setting the scale directly matters
// for a scale the slider already shows at the default's position (0.996 on a
// slider at 100): the tick would see no move and keep the old value.
// Null arguments: nothing.
void page_RestoreScale(const CTRL* scaleSlider, FEEDBACK_SETTING* entry, const FEEDBACK_SETTING* defaults);

// "Restore All Defaults" for one settings entry: the scale is restored as by
// page_RestoreScale, the switch box is ticked, and the entry's enabled flag
// becomes the default at once, since a box ticked this way sends no
// notification. Null arguments: nothing.
void page_RestoreEntry(const CTRL* scaleSlider, const CTRL* switchBox, FEEDBACK_SETTING* entry,
                       const FEEDBACK_SETTING* defaults);

// Tool tips of the rows' small controls, each saying what it does with the
// value it stands for (texts of up to 255 bytes):
// - a switch box: "<name>: on (untick to silence it)" while ticked,
//   "<name>: off (tick to play it)" while not, read from the box itself;
// - a "D" button: "D: <name> scale back to its default, <scale>" with the
//   scale as the sliders show it ("1.00");
// - any control: text as it is (page_Tip).
// Null ctrl, a control that does not exist or a null text: nothing.
void page_TipSwitch(const CTRL* box, const char* name);
void page_TipDefault(const CTRL* button, const char* name, float scale);
void page_Tip(const CTRL* ctrl, const char* text);

// 1 when the current device holds an effect of kind (ejoy_EffectFind),
// else 0 (also without a current device).
int32_t page_CurrentHasEffect(int32_t kind);

// 1 when there is a current device and it has force feedback, else 0.
int32_t page_CurrentIsLive(void);

// Stops every effect of the current device; nothing without one.
void page_StopCurrentEffects(void);
