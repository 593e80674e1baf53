/*
 * Builds and runs the Effects tab. It has thirteen rows, each tying a game event to one settings
 * entry through a switch, a test button that fires the event, a 0..200 scale slider and a "D"
 * default button. All controls share one array, with the two page buttons first and then four per
 * row; FIRST_ID plus the index is each control's id, which page_EffectsCommand turns back into row
 * and part. g_created gates every entry point. Each tick copies slider moves into settings, fires
 * events for held joystick buttons and flushes the queued output.
 */
#include "pages/page_effects.h"

#include "app/ctrl.h"
#include "app/frame.h"
#include "feedback/ffb_playback.h"
#include "feedback/ffb_settings.h"
#include "joy/ejoy_info.h"
#include "pages/page_controls.h"

namespace {

constexpr int32_t FIRST_ID = PAGE_EFFECTS_FIRST_ID;
constexpr int32_t ROW_COUNT = 13;
constexpr int32_t ROW_CONTROLS = 4;
// Two page buttons plus four controls for each of 13 rows gives 2 + 52; the static_assert ties the
// total to the header's id range.
constexpr int32_t EFFECTS_COUNT = 2 + ROW_COUNT * ROW_CONTROLS; // 54
static_assert(FIRST_ID + EFFECTS_COUNT - 1 == PAGE_EFFECTS_LAST_ID);
constexpr int32_t STOP = 0;
constexpr int32_t RESTORE = 1;

// Controls of a row, relative to its first.
enum : int32_t { ROW_SWITCH, ROW_TEST, ROW_STRENGTH, ROW_DEFAULT };

// Fixed data for one row: entry indexes FEEDBACK_SETTINGS::entry, and fire is called both by the
// test button and by a held joystick button.
struct EFFECTS_ROW {
    const char* text;
    int32_t entry;
    int32_t group;          // overall scalar of the kind it fires (FFB_TWITCH, FFB_JOLT, FFB_SHOCK)
    int32_t joystickButton; // 1-based; 0 when no joystick button fires it
    int32_t (*fire)(void);
};

const EFFECTS_ROW ROWS[ROW_COUNT] = {
    {"Fire Cannon", FFB_FIRE_CANNON, FFB_TWITCH, 1, ffb_EventFireCannon},
    {"Launch Missile", FFB_LAUNCH_MISSILE, FFB_JOLT, 2, ffb_EventLaunchMissile},
    {"Drop Bomb", FFB_DROP_BOMB, FFB_JOLT, 3, ffb_EventDropBomb},
    {"Jettison Ordnance", FFB_JETTISON_ORDNANCE, FFB_JOLT, 4, ffb_EventJettisonOrdnance},
    {"Touchdown", FFB_TOUCHDOWN, FFB_JOLT, 5, ffb_EventTouchdown},
    {"Eject", FFB_EJECT, FFB_JOLT, 0, ffb_EventEject},
    {"Parachute", FFB_PARACHUTE, FFB_JOLT, 0, ffb_EventParachute},
    {"Landing Gear", FFB_GEAR, FFB_SHOCK, 0, ffb_EventGear},
    {"Afterburner", FFB_AFTERBURNER, FFB_SHOCK, 6, ffb_EventAfterburner},
    {"Bullet Hit", FFB_BULLET_HIT, FFB_SHOCK, 7, ffb_EventBulletHit},
    {"Missile Hit", FFB_MISSILE_HIT, FFB_SHOCK, 8, ffb_EventMissileHit},
    {"Explode", FFB_EXPLODE, FFB_SHOCK, 9, ffb_EventExplode},
    {"Crash", FFB_CRASH, FFB_SHOCK, 10, ffb_EventCrash},
};

int32_t g_created = 0;
CTRL g_ctrls[EFFECTS_COUNT] = {};

// Row r's controls start at index 2 + 4r; row 0's switch is index 2 and row 12's "D" is 2 + 48 + 3
// = 53, the last in the array.
CTRL* RowCtrl(int32_t row, int32_t part) { return &g_ctrls[2 + ROW_CONTROLS * row + part]; }

void ShowTips(void)
{
    // The "D" tips name the default scale, not the current one, while the switch tips read each
    // box as it stands.
    const FEEDBACK_SETTINGS* defaults = ffb_GetDefaults();
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        page_TipSwitch(RowCtrl(row, ROW_SWITCH), ROWS[row].text);
        page_TipDefault(RowCtrl(row, ROW_DEFAULT), ROWS[row].text, defaults->entry[ROWS[row].entry].scale);
    }
}

} // namespace

void page_EffectsLayout(void)
{
    const APP_RECT area = *frame_PageArea();
    const int32_t x0 = area.x;
    const int32_t y0 = area.y;
    const int32_t w = area.width;
    const int32_t h = area.height;
    // The height is split into fifteen bands: bands 0 and 1 hold the page buttons and bands 2 to
    // 14 hold the thirteen rows. top multiplies before dividing, so with h = 610 the row height is
    // 40 and the tops are 0, 40, 81, 122.
    const int32_t rowHeight = h / 15;
    auto top = [&](int32_t row) { return y0 + h * row / 15; };

    page_SetCell(&g_ctrls[STOP], x0, top(0), w, rowHeight);
    page_SetCell(&g_ctrls[RESTORE], x0, top(1), w, rowHeight);
    // Width fractions for switch, test, slider and "D"; the cells abut, ending at 0.05, 0.4, 0.9
    // and 1.0 of the width.
    const double left[ROW_CONTROLS] = {0.0, 0.05, 0.4, 0.9};
    const double width[ROW_CONTROLS] = {0.05, 0.35, 0.5, 0.1};
    for (int32_t row = 0; row < ROW_COUNT; ++row)
        for (int32_t part = 0; part < ROW_CONTROLS; ++part)
            page_SetCell(RowCtrl(row, part), x0 + page_Part(w, left[part]), top(row + 2), page_Part(w, width[part]),
                         rowHeight);
}

void page_EffectsMove(void) { page_MoveAll(g_ctrls, EFFECTS_COUNT); }

void page_EffectsCreate(HWND)
{
    if (g_created) return;
    // Output from the device and the playback queue is stopped before the controls are built.
    page_StopCurrentEffects();
    ffb_StopAll();
    page_EffectsLayout();

    const FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    ctrl_CreateButton(&g_ctrls[STOP], "Stop All Effects", FIRST_ID + STOP);
    ctrl_CreateButton(&g_ctrls[RESTORE], "Restore All Defaults", FIRST_ID + RESTORE);
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        const FEEDBACK_SETTING& entry = settings->entry[ROWS[row].entry];
        const int32_t id = FIRST_ID + 2 + ROW_CONTROLS * row;
        ctrl_CreateCheckBox(RowCtrl(row, ROW_SWITCH), "", id + ROW_SWITCH, entry.enabled);
        ctrl_CreateButton(RowCtrl(row, ROW_TEST), ROWS[row].text, id + ROW_TEST);
        // The slider starts at the entry's scale times 100, so a scale of 1.0 sits at 100 on the
        // 0..200 range.
        ctrl_CreateTrackbar(RowCtrl(row, ROW_STRENGTH), 1, id + ROW_STRENGTH, 0, 200, page_ValueToPosition(entry.scale),
                            25);
        ctrl_CreateButton(RowCtrl(row, ROW_DEFAULT), "D", id + ROW_DEFAULT);
    }
    ShowTips();
    // g_created is set before enabling because page_EffectsEnable returns at once while it is 0.
    g_created = 1;
    page_EffectsEnable();
}

void page_EffectsDestroy(void)
{
    if (!g_created) return;
    page_DestroyAll(g_ctrls, EFFECTS_COUNT);
    g_created = 0;
}

void page_EffectsEnable(void)
{
    if (!g_created) return;
    const FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    const int32_t live = page_CurrentIsLive();
    const int32_t shock = page_CurrentHasEffect(EJOY_KIND_SHOCK);
    // A Shock effect on the device also makes the Twitch and Jolt rows ready, since it stands in
    // for them.
    const int32_t twitchReady = page_CurrentHasEffect(EJOY_KIND_TWITCH) || shock;
    const int32_t joltReady = page_CurrentHasEffect(EJOY_KIND_JOLT) || shock;

    page_Enable(&g_ctrls[STOP], live);
    page_Enable(&g_ctrls[RESTORE], live);
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        const int32_t group = ROWS[row].group;
        // Any group other than TWITCH or JOLT is treated as shock, which covers the three groups
        // used in ROWS.
        const int32_t ready = group == FFB_TWITCH ? twitchReady : group == FFB_JOLT ? joltReady : shock;
        // The switch also needs its group's overall entry on: with the TWITCH entry off, Fire
        // Cannon's switch is greyed while its test button stays usable.
        page_Enable(RowCtrl(row, ROW_SWITCH), ready && settings->entry[group].enabled);
        page_Enable(RowCtrl(row, ROW_TEST), ready);
        page_Enable(RowCtrl(row, ROW_STRENGTH), 1);
        page_Enable(RowCtrl(row, ROW_DEFAULT), 1);
    }
}

int32_t page_EffectsCommand(int32_t id, int32_t code)
{
    const int32_t control = id - FIRST_ID;
    // Returning -1 tells the caller that the id is not this page's or that the page is not built.
    if (!g_created || control < 0 || control >= EFFECTS_COUNT) return -1;
    FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    const FEEDBACK_SETTINGS* defaults = ffb_GetDefaults();

    if (control == STOP || control == RESTORE) {
        if (code != BN_CLICKED) return 0;
        if (control == STOP) {
            ffb_StopAll();
            return 0;
        }
        for (int32_t row = 0; row < ROW_COUNT; ++row) {
            const int32_t entry = ROWS[row].entry;
            page_RestoreEntry(RowCtrl(row, ROW_STRENGTH), RowCtrl(row, ROW_SWITCH), &settings->entry[entry],
                              &defaults->entry[entry]);
        }
        ShowTips();
        return 0;
    }

    // For example, id 513 gives control 13, row (13 - 2) / 4 = 2 and part 3, which is the Drop
    // Bomb "D" button.
    const int32_t row = (control - 2) / ROW_CONTROLS;
    const int32_t part = (control - 2) % ROW_CONTROLS;
    const int32_t entry = ROWS[row].entry;
    if (part == ROW_SWITCH) {
        // The switch acts on any notification code and copies the box's state rather than toggling
        // it, so repeated notifications agree with what the box shows.
        settings->entry[entry].enabled = page_GetCheck(RowCtrl(row, ROW_SWITCH));
        page_TipSwitch(RowCtrl(row, ROW_SWITCH), ROWS[row].text);
        return 0;
    }
    if (code != BN_CLICKED) return 0;
    if (part == ROW_TEST) ROWS[row].fire();
    if (part == ROW_DEFAULT) {
        // The whole entry takes the default, enabled flag included, and page_RestoreScale then
        // also moves the slider to the default scale.
        settings->entry[entry] = defaults->entry[entry];
        page_RestoreScale(RowCtrl(row, ROW_STRENGTH), &settings->entry[entry], &defaults->entry[entry]);
    }
    return 0;
}

void page_EffectsTick(void)
{
    if (!g_created) return;
    FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    for (int32_t row = 0; row < ROW_COUNT; ++row)
        page_ReadScale(RowCtrl(row, ROW_STRENGTH), &settings->entry[ROWS[row].entry], 0, 200);

    EJOY_INFO* device = ejoy_InfoCurrent();
    if (device) {
        // The device is polled before its buttons are read, so device->buttons reflects this tick.
        // Bit n - 1 is joystick button n; button 7 tests 1u << 6 and fires Bullet Hit.
        ejoy_InfoPoll(device);
        // Rows with a joystick button come in button order, 1 to 10.
        for (const EFFECTS_ROW& row : ROWS)
            if (row.joystickButton && (device->buttons & (1u << (row.joystickButton - 1)))) row.fire();
    }
    // Flushes once per tick, with or without a device, after all of the tick's events are queued.
    ffb_Flush();
}
