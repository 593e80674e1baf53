/*
 * Builds and runs the Forces page, where sliders stand in for nine flight inputs that feed the
 * Force effect (yaw to level) and the Vibrate effect (stress to ground friction). ROWS drives
 * everything: each row's value slider goes through its setter on every tick, its scale slider goes
 * into its settings entry, and the stored flight input is formatted back into the row's value
 * text. Create must come before Enable, Command and Tick, which all do nothing until g_created is
 * set. Each tick pushes the inputs, updates Force and Vibrate, then flushes.
 */
#include "pages/page_forces.h"

#include <cstdio>

#include "app/ctrl.h"
#include "app/frame.h"
#include "feedback/ffb_playback.h"
#include "feedback/ffb_settings.h"
#include "pages/page_controls.h"

namespace {

constexpr int32_t FIRST_ID = PAGE_FORCES_FIRST_ID;
constexpr int32_t ROW_COUNT = 9;
constexpr int32_t ROW_CONTROLS = 7;
constexpr int32_t FORCE_ROWS = 6; // rows 1 to 6 feed Force, 7 to 9 Vibrate
// Two buttons, six force rows of seven controls, the note, and three vibrate rows of seven: 2 + 42
// + 1 + 21 = 66.
constexpr int32_t FORCES_COUNT = 66;
static_assert(FIRST_ID + FORCES_COUNT - 1 == PAGE_FORCES_LAST_ID);
constexpr int32_t STOP = 0;
constexpr int32_t RESTORE = 1;
// The note's index sits between the force rows and the vibrate rows, so vibrate row controls start
// at 45.
constexpr int32_t NOTE = 2 + FORCE_ROWS * ROW_CONTROLS; // 44
constexpr size_t VALUE_TEXT_SIZE = 32;

// Controls of a row, relative to its first.
enum : int32_t { ROW_SWITCH, ROW_LABEL, ROW_VALUE, ROW_VALUE_TEXT, ROW_RESET, ROW_SCALE, ROW_DEFAULT };

// How a row shows its flight input.
enum TEXT_STYLE : int32_t { TEXT_DEGREES, TEXT_PERCENT, TEXT_G, TEXT_PERCENT_OR_WORD };

// One slider row. minimum and maximum bound the value slider, and set receives the converted
// position on every tick.
struct FORCES_ROW {
    const char* label;
    int32_t entry;
    int32_t minimum;
    int32_t maximum;
    int32_t tickFrequency;
    int32_t inDegrees; // 1: the position is the input; 0: position x 0.01
    TEXT_STYLE style;
    const char* restWord; // shown inside the rest band (TEXT_PERCENT_OR_WORD)
    int32_t (*set)(float value);
};

// The order must match FlightValue's array, because both are indexed by the same row number.
const FORCES_ROW ROWS[ROW_COUNT] = {
    {"Yaw", FFB_YAW, -180, 180, 90, 1, TEXT_DEGREES, nullptr, ffb_SetYaw},
    {"Pitch", FFB_PITCH, -180, 180, 90, 1, TEXT_DEGREES, nullptr, ffb_SetPitch},
    {"Velocity", FFB_VELOCITY, 0, 100, 25, 0, TEXT_PERCENT, nullptr, ffb_SetVelocity},
    {"G's", FFB_G, -900, 900, 100, 0, TEXT_G, "NO G's", ffb_SetG},
    {"Balance", FFB_BALANCE, -100, 100, 25, 0, TEXT_PERCENT_OR_WORD, "LEVEL", ffb_SetBalance},
    {"Level", FFB_LEVEL, -100, 100, 25, 0, TEXT_PERCENT_OR_WORD, "LEVEL", ffb_SetLevel},
    {"Stress", FFB_STRESS, 0, 100, 25, 0, TEXT_PERCENT_OR_WORD, "NONE", ffb_SetStress},
    {"Engine", FFB_ENGINE, 0, 100, 25, 0, TEXT_PERCENT_OR_WORD, "OFF", ffb_SetEngine},
    {"Grnd Friction", FFB_GROUND_FRICTION, 0, 100, 25, 0, TEXT_PERCENT_OR_WORD, "STOPPED", ffb_SetGroundFriction},
};

const char NOTE_TEXT[] =
    "Note:\t-yaw = force from right, -pitch = force from above.\n\t+balance=more weight on right side.";

// Set only after every control exists. All public entry points except Layout and Move check it
// first.
int32_t g_created = 0;
CTRL g_ctrls[FORCES_COUNT] = {};
// The value texts as last sent, so a tick sends only the ones that changed.
char g_shownText[ROW_COUNT][VALUE_TEXT_SIZE] = {};

int32_t RowFirst(int32_t row)
{
    // Row 0 starts at 2 and row 5 at 37. Row 6 skips the note and starts at 45, and row 8 at 59.
    return row < FORCE_ROWS ? 2 + ROW_CONTROLS * row : NOTE + 1 + ROW_CONTROLS * (row - FORCE_ROWS);
}

CTRL* RowCtrl(int32_t row, int32_t part) { return &g_ctrls[RowFirst(row) + part]; }

// Reapplied after a restore, since the switch and default tips are built from the current or
// default state.
void ShowTips(void)
{
    const FEEDBACK_SETTINGS* defaults = ffb_GetDefaults();
    char text[64];
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        page_TipSwitch(RowCtrl(row, ROW_SWITCH), ROWS[row].label);
        std::snprintf(text, sizeof text, "R: %s back to 0", ROWS[row].label);
        page_Tip(RowCtrl(row, ROW_RESET), text);
        page_TipDefault(RowCtrl(row, ROW_DEFAULT), ROWS[row].label, defaults->entry[ROWS[row].entry].scale);
    }
}

// The row's flight input as the setters store it.
float FlightValue(const FEEDBACK_FLIGHT* flight, int32_t row)
{
    // Returns the value stored by the setters, not the slider position, so the value text shows
    // what the feedback code holds.
    const float values[ROW_COUNT] = {flight->yaw,    flight->pitch,   flight->velocity,
                                     flight->g,      flight->balance, flight->level,
                                     flight->stress, flight->engine,  flight->groundFriction};
    return values[row];
}

float PositionToInput(const FORCES_ROW& row, int32_t position)
{
    return row.inDegrees ? static_cast<float>(position) : page_PositionToValue(position);
}

// The slider position of a flight input, cut toward zero; inputs beyond any
// slider's range are held at +-100000 so the conversion stays defined.
int32_t InputToPosition(const FORCES_ROW& row, float value)
{
    const float scaled = row.inDegrees ? value : value * 100.0f;
    // The negated test also catches NaN. NaN then maps to 0 and very negative values to -100000,
    // so the int cast never sees an out-of-range float.
    if (!(scaled > -100000.0f)) return scaled < 0.0f ? -100000 : 0; // also NaN
    if (scaled > 100000.0f) return 100000;
    return static_cast<int32_t>(scaled);
}

// Half-open band: 0.001 counts as outside and -0.001 as inside.
int32_t InRestBand(float value) { return value >= -0.001f && value < 0.001f; }

// For example, velocity 0.5 gives " 50%", G 2.5 gives "2.5 G's", balance 0 gives "LEVEL", and yaw
// -90 gives "-90 degs".
void FormatValue(const FORCES_ROW& row, float value, char* text, size_t size)
{
    switch (row.style) {
    case TEXT_DEGREES:
        std::snprintf(text, size, "%3.0f degs", static_cast<double>(value));
        return;
    case TEXT_PERCENT:
        std::snprintf(text, size, "%3.0f%%", static_cast<double>(value * 100.0f));
        return;
    case TEXT_G:
        if (InRestBand(value))
            std::snprintf(text, size, "%s", row.restWord);
        else
            std::snprintf(text, size, "%3.1f G's", static_cast<double>(value));
        return;
    case TEXT_PERCENT_OR_WORD:
        if (InRestBand(value))
            std::snprintf(text, size, "%s", row.restWord);
        else
            std::snprintf(text, size, "%3.0f%%", static_cast<double>(value * 100.0f));
        return;
    }
}

} // namespace

void page_ForcesLayout(void)
{
    const APP_RECT area = *frame_PageArea();
    const int32_t x0 = area.x;
    const int32_t y0 = area.y;
    const int32_t w = area.width;
    const int32_t h = area.height;
    // The page is divided into 14 rows. Buttons use rows 0 and 1, force rows use 2 to 7, the note
    // uses 8 to 9.5, and vibrate rows use 9.5 to 11.5.
    const int32_t rowHeight = h / 14;
    auto top = [&](double rows) { return y0 + page_Part(h, rows / 14.0); };

    page_SetCell(&g_ctrls[STOP], x0, top(0), w, rowHeight);
    page_SetCell(&g_ctrls[RESTORE], x0, top(1), w, rowHeight);
    page_SetCell(&g_ctrls[NOTE], x0, top(8), w, page_Part(h, 1.5 / 14.0));

    // Each column starts where the previous one ends, and the widths add up to the full page width
    // (1.0).
    const double left[ROW_CONTROLS] = {0.0, 0.05, 0.25, 0.45, 0.6, 0.7, 0.9};
    const double width[ROW_CONTROLS] = {0.05, 0.2, 0.2, 0.15, 0.1, 0.2, 0.1};
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        const int32_t y = row < FORCE_ROWS ? top(2.0 + row) : top(9.5 + (row - FORCE_ROWS));
        for (int32_t part = 0; part < ROW_CONTROLS; ++part)
            page_SetCell(RowCtrl(row, part), x0 + page_Part(w, left[part]), y, page_Part(w, width[part]), rowHeight);
    }
}

void page_ForcesMove(void) { page_MoveAll(g_ctrls, FORCES_COUNT); }

void page_ForcesCreate(HWND)
{
    if (g_created) return;
    // Effects are stopped before any control exists, so nothing plays from old inputs while the
    // page is being built.
    ffb_StopAll();
    page_ForcesLayout();

    const FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    const FEEDBACK_FLIGHT* flight = ffb_GetFlight();
    ctrl_CreateButton(&g_ctrls[STOP], "Stop All Effects", FIRST_ID + STOP);
    ctrl_CreateButton(&g_ctrls[RESTORE], "Restore All Defaults", FIRST_ID + RESTORE);
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        // The note is created between row 5 and row 6, so controls are created in id order.
        if (row == FORCE_ROWS) ctrl_CreateLabel(&g_ctrls[NOTE], NOTE_TEXT, FIRST_ID + NOTE);
        const FORCES_ROW& r = ROWS[row];
        const int32_t id = FIRST_ID + RowFirst(row);
        ctrl_CreateCheckBox(RowCtrl(row, ROW_SWITCH), "", id + ROW_SWITCH, settings->entry[r.entry].enabled);
        ctrl_CreateLabel(RowCtrl(row, ROW_LABEL), r.label, id + ROW_LABEL);
        // The value slider starts at the stored flight input, so reopening the page keeps the last
        // inputs.
        ctrl_CreateTrackbar(RowCtrl(row, ROW_VALUE), 1, id + ROW_VALUE, r.minimum, r.maximum,
                            InputToPosition(r, FlightValue(flight, row)), r.tickFrequency);
        ctrl_CreateLabel(RowCtrl(row, ROW_VALUE_TEXT), "", id + ROW_VALUE_TEXT);
        ctrl_CreateButton(RowCtrl(row, ROW_RESET), "R", id + ROW_RESET);
        ctrl_CreateTrackbar(RowCtrl(row, ROW_SCALE), 1, id + ROW_SCALE, 0, 200,
                            page_ValueToPosition(settings->entry[r.entry].scale), 25);
        ctrl_CreateButton(RowCtrl(row, ROW_DEFAULT), "D", id + ROW_DEFAULT);
        // Clearing the cache makes the first tick send every value text.
        g_shownText[row][0] = '\0';
    }
    ShowTips();
    // Set before Enable, which would otherwise return early.
    g_created = 1;
    page_ForcesEnable();
}

void page_ForcesDestroy(void)
{
    if (!g_created) return;
    page_DestroyAll(g_ctrls, FORCES_COUNT);
    g_created = 0;
}

void page_ForcesEnable(void)
{
    if (!g_created) return;
    const FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    const int32_t live = page_CurrentIsLive();
    // A row's switch is usable only when its effect's entry is enabled and the current device
    // holds that effect. Force rows depend on Force and vibrate rows on Vibrate.
    const int32_t force = settings->entry[FFB_FORCE].enabled && page_CurrentHasEffect(EJOY_KIND_FORCE);
    const int32_t vibrate = settings->entry[FFB_VIBRATE].enabled && page_CurrentHasEffect(EJOY_KIND_VIBRATE);

    page_Enable(&g_ctrls[STOP], live);
    page_Enable(&g_ctrls[RESTORE], live);
    page_Enable(&g_ctrls[NOTE], live);
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        page_Enable(RowCtrl(row, ROW_SWITCH), row < FORCE_ROWS ? force : vibrate);
        page_Enable(RowCtrl(row, ROW_LABEL), live);
        page_Enable(RowCtrl(row, ROW_VALUE), live);
        page_Enable(RowCtrl(row, ROW_VALUE_TEXT), live);
        page_Enable(RowCtrl(row, ROW_RESET), live);
        // Scale sliders and default buttons stay usable without a live device, so settings can
        // still be edited.
        page_Enable(RowCtrl(row, ROW_SCALE), 1);
        page_Enable(RowCtrl(row, ROW_DEFAULT), 1);
    }
}

int32_t page_ForcesCommand(int32_t id, int32_t code)
{
    const int32_t control = id - FIRST_ID;
    // Ids outside 300 plus 0 to 65, or any id before Create, are reported as not the page's.
    if (!g_created || control < 0 || control >= FORCES_COUNT) return -1;
    FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    const FEEDBACK_SETTINGS* defaults = ffb_GetDefaults();

    if (control == STOP || control == RESTORE) {
        if (code != BN_CLICKED) return 0;
        if (control == STOP) {
            ffb_StopAll();
            // Only the slider positions are reset here. The next tick's setters carry the zeros
            // into the flight inputs.
            for (int32_t row = 0; row < ROW_COUNT; ++row) page_SetPosition(RowCtrl(row, ROW_VALUE), 0);
            return 0;
        }
        for (int32_t row = 0; row < ROW_COUNT; ++row) {
            const int32_t entry = ROWS[row].entry;
            page_RestoreEntry(RowCtrl(row, ROW_SCALE), RowCtrl(row, ROW_SWITCH), &settings->entry[entry],
                              &defaults->entry[entry]);
        }
        ShowTips();
        return 0;
    }
    if (control == NOTE) return 0;

    // For example, control 50 gives row 6 + (50 - 45) / 7 = 6, and part 50 - 45 = 5, which is that
    // row's scale.
    const int32_t row =
        control < NOTE ? (control - 2) / ROW_CONTROLS : FORCE_ROWS + (control - NOTE - 1) / ROW_CONTROLS;
    const int32_t part = control - RowFirst(row);
    const int32_t entry = ROWS[row].entry;
    // A checkbox updates its entry on any notification code, not only on a click.
    if (part == ROW_SWITCH) {
        settings->entry[entry].enabled = page_GetCheck(RowCtrl(row, ROW_SWITCH));
        page_TipSwitch(RowCtrl(row, ROW_SWITCH), ROWS[row].label);
        return 0;
    }
    // Label, value, value text and scale parts fall through to here and are accepted without any
    // action.
    if (code != BN_CLICKED) return 0;
    if (part == ROW_RESET) page_SetPosition(RowCtrl(row, ROW_VALUE), 0);
    if (part == ROW_DEFAULT)
        page_RestoreScale(RowCtrl(row, ROW_SCALE), &settings->entry[entry], &defaults->entry[entry]);
    return 0;
}

void page_ForcesTick(void)
{
    if (!g_created) return;
    FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    // Scales are read first, so this tick's Force and Vibrate updates use the new scales.
    for (int32_t row = 0; row < ROW_COUNT; ++row)
        page_ReadScale(RowCtrl(row, ROW_SCALE), &settings->entry[ROWS[row].entry], 0, 200);

    // Every setter runs on every tick, whether or not its slider moved.
    for (int32_t row = 0; row < ROW_COUNT; ++row)
        ROWS[row].set(PositionToInput(ROWS[row], page_GetPosition(RowCtrl(row, ROW_VALUE))));

    const FEEDBACK_FLIGHT* flight = ffb_GetFlight();
    char text[VALUE_TEXT_SIZE];
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
        // Runs after the setters, so the text shows this tick's input. Cached sending skips rows
        // whose text is unchanged.
        FormatValue(ROWS[row], FlightValue(flight, row), text, sizeof text);
        page_SetTextCached(RowCtrl(row, ROW_VALUE_TEXT), text, g_shownText[row], VALUE_TEXT_SIZE);
    }

    // Both effects are updated from the new inputs and scales, then the queue is flushed onto the
    // device.
    ffb_UpdateForce();
    ffb_UpdateVibrate();
    ffb_Flush();
}
