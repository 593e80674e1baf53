/*
 * Runs the Force Feedback tab. Each of its six rows serves one effect kind: a switch and a scale
 * slider for the kind's overall settings entry, plus sliders, test buttons and duration boxes that
 * feed the playback queue directly. The kinds table from ejoy_KindAt maps each kind to a page row
 * and a settings entry, and RowOf filters it. Loops over kinds can therefore handle switches, "D"
 * buttons, tips and enabling without naming rows. Slider values and parsed durations live in
 * g_values across ticks and page visits. Each tick copies scale moves into settings, queues force,
 * resistance and vibration from their sliders, fires Twitch, Jolt or Shock for held joystick
 * buttons 1 to 3, and flushes.
 */
#include "pages/page_forcefeedback.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_state.h"
#include "app/ctrl.h"
#include "app/frame.h"
#include "feedback/ffb_playback.h"
#include "feedback/ffb_settings.h"
#include "joy/ejoy_info.h"
#include "joy/ejoy_kinds.h"
#include "pages/page_controls.h"

namespace {

// Control indices in creation order; each control's id is 300 + its index,
// except the three centred labels, which have none.
enum : int32_t {
    // Explicit values mark each row's first control, keeping a row's controls contiguous from
    // switch to "D"; page_ForceFeedbackEnable walks that range.
    FF_STOP = 0,
    FF_RESTORE = 1,
    FF_FORCE_SWITCH = 2,
    FF_FORCE_LABEL,
    FF_FORCE_X,
    FF_FORCE_Y,
    FF_FORCE_R,
    FF_FORCE_SCALE,
    FF_FORCE_D,
    FF_RESIST_SWITCH = 9,
    FF_RESIST_LABEL,
    FF_RESIST_1,
    FF_RESIST_2,
    FF_RESIST_3,
    FF_RESIST_4,
    FF_RESIST_R,
    FF_RESIST_SCALE,
    FF_RESIST_D,
    FF_VIBRATE_SWITCH = 18,
    FF_VIBRATE_LABEL,
    FF_VIBRATE_STRENGTH,
    FF_VIBRATE_R,
    FF_VIBRATE_SCALE,
    FF_VIBRATE_D,
    FF_TWITCH_SWITCH = 24,
    FF_TWITCH_TEST,
    FF_TWITCH_X,
    FF_TWITCH_Y,
    FF_TWITCH_DURATION,
    FF_TWITCH_R,
    FF_TWITCH_SCALE,
    FF_TWITCH_D,
    FF_JOLT_SWITCH = 32,
    FF_JOLT_TEST,
    FF_JOLT_X,
    FF_JOLT_Y,
    FF_JOLT_DURATION,
    FF_JOLT_R,
    FF_JOLT_SCALE,
    FF_JOLT_D,
    FF_SHOCK_SWITCH = 40,
    FF_SHOCK_TEST,
    FF_SHOCK_STRENGTH,
    FF_SHOCK_DURATION,
    FF_SHOCK_R,
    FF_SHOCK_SCALE,
    FF_SHOCK_D,
    // 48 controls in all; the static_assert ties the last one to the header's last id.
    FF_FALLBACK = 47,
    FF_COUNT = 48
};

constexpr int32_t FIRST_ID = PAGE_FORCE_FEEDBACK_FIRST_ID;
static_assert(FIRST_ID + FF_COUNT - 1 == PAGE_FORCE_FEEDBACK_LAST_ID);
constexpr int32_t ROW_COUNT = 6; // rows of the layout; the kinds table says which kind has which
constexpr int32_t TICK_FREQUENCY = 25;
constexpr int32_t DEFAULT_DURATION = 500;
// Edit texts are read into buffers of this size, so a longer typed text arrives cut.
constexpr size_t EDIT_TEXT_SIZE = 512;

// The rows of the kinds, top to bottom (a kind's pageRow in the kinds
// table). A row runs from its switch (first control) to its "D" button
// (last); its name label or test button follows the switch.
struct KIND_ROW {
    // The four controls of a row that the kind loops reach: the switch, R, the scale slider and
    // "D". The controls between them differ per kind and are handled by name.
    int32_t switchControl;
    int32_t resetControl;
    int32_t scaleControl;
    int32_t defaultControl;
};

// In page-row order, so KIND_ROWS[kind->pageRow] gives a kind's row; the layout also passes the
// EJOY_KIND_* values as row numbers for the middle controls.
const KIND_ROW KIND_ROWS[ROW_COUNT] = {
    {FF_FORCE_SWITCH, FF_FORCE_R, FF_FORCE_SCALE, FF_FORCE_D},
    {FF_RESIST_SWITCH, FF_RESIST_R, FF_RESIST_SCALE, FF_RESIST_D},
    {FF_VIBRATE_SWITCH, FF_VIBRATE_R, FF_VIBRATE_SCALE, FF_VIBRATE_D},
    {FF_TWITCH_SWITCH, FF_TWITCH_R, FF_TWITCH_SCALE, FF_TWITCH_D},
    {FF_JOLT_SWITCH, FF_JOLT_R, FF_JOLT_SCALE, FF_JOLT_D},
    {FF_SHOCK_SWITCH, FF_SHOCK_R, FF_SHOCK_SCALE, FF_SHOCK_D},
};

const char TEXT_NO_TWITCH_NO_JOLT[] = "TWITCH and JOLT effects can't be created.  Using SHOCK effect instead.";
const char TEXT_NO_TWITCH[] = "TWITCH effect can't be created.  Using SHOCK effect instead.";
const char TEXT_NO_JOLT[] = "JOLT effect can't be created.  Using SHOCK effect instead.";

// Duration boxes: Twitch, Jolt, Shock.
enum : int32_t { DURATION_TWITCH, DURATION_JOLT, DURATION_SHOCK, DURATION_COUNT };
// What a duration box holds: a duration taken, nothing, or a text that is
// no duration (e.g. "-712"); only a duration taken plays.
enum DURATION_STATE : int32_t { DURATION_TAKEN, DURATION_EMPTY, DURATION_REFUSED };
// Shared by the duration tips and the refusal message, so both state the same rule.
const char DURATION_RULE[] = "Durations are -1 (unlimited) or 0 or more milliseconds.";

// The last slider and edit values, kept between ticks and page visits.
struct PAGE_VALUES {
    float forceX = 0.0f;
    float forceY = 0.0f;
    float resistance[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float vibrate = 0.0f;
    float twitchX = 0.0f;
    // Twitch and Jolt start pointing along +Y (1.0) and Shock at half strength, the same values
    // their R buttons put back.
    float twitchY = 1.0f;
    float joltX = 0.0f;
    float joltY = 1.0f;
    float shock = 0.5f;
    int32_t duration[DURATION_COUNT] = {DEFAULT_DURATION, DEFAULT_DURATION, DEFAULT_DURATION};
    // Every state starts as taken because each box is created showing the duration it holds.
    DURATION_STATE durationState[DURATION_COUNT] = {DURATION_TAKEN, DURATION_TAKEN, DURATION_TAKEN};
};

int32_t g_created = 0;
CTRL g_ctrls[FF_COUNT] = {};
// g_values outlives Destroy; Create zeroes only force, resistance and vibrate, so directions,
// shock strength and durations come back as they were left.
PAGE_VALUES g_values;

FEEDBACK_SETTING& Entry(int32_t index) { return ffb_GetSettings()->entry[index]; }

// The row of kind, or null for a kind without a row or without an overall
// scalar to switch and scale.
const KIND_ROW* RowOf(const EJOY_KIND* kind)
{
    // Returns null for a pageRow outside 0..5 or a negative settingsEntry, and every loop over
    // kinds skips those kinds.
    if (kind->pageRow < 0 || kind->pageRow >= ROW_COUNT || kind->settingsEntry < 0) return nullptr;
    return &KIND_ROWS[kind->pageRow];
}

void CreateSlider(int32_t control, int32_t minimum, int32_t maximum, float value)
{
    // Positions are the value times 100, so a direction of 1.0 starts a -100..100 slider at 100.
    ctrl_CreateTrackbar(&g_ctrls[control], 1, FIRST_ID + control, minimum, maximum, page_ValueToPosition(value),
                        TICK_FREQUENCY);
}

void CreateSwitch(int32_t control, int32_t entry)
{
    ctrl_CreateCheckBox(&g_ctrls[control], "", FIRST_ID + control, Entry(entry).enabled);
}

void CreateButton(int32_t control, const char* text) { ctrl_CreateButton(&g_ctrls[control], text, FIRST_ID + control); }

// A box comes back with the duration last taken.
void CreateDuration(int32_t control, int32_t box)
{
    char text[32];
    // A taken -1 is written back as "-1", which ParseDuration accepts again.
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(g_values.duration[box]));
    // The new box shows the last taken duration, so a refused text from an earlier visit is
    // dropped along with its state.
    g_values.durationState[box] = DURATION_TAKEN;
    ctrl_CreateEdit(&g_ctrls[control], text, FIRST_ID + control);
}

// The three duration boxes, in the order of PAGE_VALUES::duration.
struct DURATION_BOX {
    int32_t control;
    const char* kind;
};
const DURATION_BOX DURATION_BOXES[DURATION_COUNT] = {
    {FF_TWITCH_DURATION, "Twitch"}, {FF_JOLT_DURATION, "Jolt"}, {FF_SHOCK_DURATION, "Shock"}};

// Reads a duration box: "-1" (unlimited) or digits (0 or more; beyond 32
// bits held at the 32-bit limit). Returns DURATION_TAKEN with *value set,
// DURATION_EMPTY or DURATION_REFUSED (any other text, e.g. "-712").
DURATION_STATE ParseDuration(const char* text, int32_t* value)
{
    // Empty is kept apart from refused so the tip and the message can say the box is missing or
    // empty instead of quoting the typed text.
    if (text[0] == '\0') return DURATION_EMPTY;
    if (std::strcmp(text, "-1") == 0) {
        *value = -1;
        return DURATION_TAKEN;
    }
    // Only digits pass; "+5", " 5", "5ms" and "-712" are refused, and "-1" was already handled
    // above.
    for (const char* at = text; *at != '\0'; at++)
        if (*at < '0' || *at > '9') return DURATION_REFUSED;
    // With only digits strtoull cannot fail, but it saturates, so "3000000000" and a 30-digit text
    // both end as INT32_MAX.
    const unsigned long long read = std::strtoull(text, nullptr, 10);
    *value = read > INT32_MAX ? INT32_MAX : static_cast<int32_t>(read);
    return DURATION_TAKEN;
}

// Shows a duration box's state: its tip names the value taken, or why its
// text is not taken, and a box not taken is marked.
void ShowDuration(int32_t box)
{
    const CTRL* ctrl = &g_ctrls[DURATION_BOXES[box].control];
    const char* kind = DURATION_BOXES[box].kind;
    char tip[256];
    // The only negative duration that can be taken is -1, which is shown as unlimited.
    if (g_values.durationState[box] == DURATION_TAKEN && g_values.duration[box] < 0)
        std::snprintf(tip, sizeof tip, "%s duration: unlimited (-1)", kind);
    else if (g_values.durationState[box] == DURATION_TAKEN)
        std::snprintf(tip, sizeof tip, "%s duration: %ld ms (-1: unlimited)", kind,
                      static_cast<long>(g_values.duration[box]));
    else
        std::snprintf(tip, sizeof tip, "%s duration %s: %s", kind,
                      g_values.durationState[box] == DURATION_EMPTY ? "missing" : "not taken", DURATION_RULE);
    page_Tip(ctrl, tip);
    // win_MarkRefused gets 1 while the box holds no taken duration and 0 once it does.
    if (ctrl->window) win_MarkRefused(ctrl->window, g_values.durationState[box] != DURATION_TAKEN);
}

void ReadDuration(int32_t box)
{
    char text[EDIT_TEXT_SIZE];
    // If the read fails, the previous state and tip stay as they were.
    if (page_GetText(&g_ctrls[DURATION_BOXES[box].control], text, sizeof text) != 0) return;
    // An empty or refused text leaves g_values.duration unchanged and changes only the state,
    // which is what the Queue functions check.
    g_values.durationState[box] = ParseDuration(text, &g_values.duration[box]);
    ShowDuration(box);
}

void SetDuration(int32_t box)
{
    // The text and the held value are set together, so any notification the new text causes parses
    // "500" back to the same value.
    page_SetText(&g_ctrls[DURATION_BOXES[box].control], "500");
    g_values.duration[box] = DEFAULT_DURATION;
    g_values.durationState[box] = DURATION_TAKEN;
    ShowDuration(box);
}

// A test button pressed while its duration box holds no duration taken:
// nothing plays, and a box says why.
int32_t DurationRefused(int32_t box)
{
    if (g_values.durationState[box] == DURATION_TAKEN) return 0;
    // Room for a typed text of up to EDIT_TEXT_SIZE plus the fixed wording and the rule.
    char text[EDIT_TEXT_SIZE + 256];
    char typed[EDIT_TEXT_SIZE];
    if (page_GetText(&g_ctrls[DURATION_BOXES[box].control], typed, sizeof typed) != 0) typed[0] = '\0';
    if (g_values.durationState[box] == DURATION_EMPTY)
        std::snprintf(text, sizeof text, "The %s duration is empty.\n\n%s", DURATION_BOXES[box].kind, DURATION_RULE);
    else
        std::snprintf(text, sizeof text, "The %s duration \"%s\" is not taken.\n\n%s", DURATION_BOXES[box].kind, typed,
                      DURATION_RULE);
    // A modal message on the main window; returning 1 makes the caller skip queuing.
    win_MessageBox(app_MainWindow(), text, APP_MAIN_TITLE, MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

void ShowTips(void)
{
    // What each row's R button puts back, by page row.
    static const char* const RESET_TIPS[ROW_COUNT] = {
        "R: Force sliders back to 0",
        "R: Resistence sliders back to 0",
        "R: Vibrate strength back to 0",
        "R: Twitch direction back to forward (0.00, 1.00), duration to 500 ms",
        "R: Jolt direction back to forward (0.00, 1.00), duration to 500 ms",
        "R: Shock strength back to 0.50, duration to 500 ms",
    };
    const FEEDBACK_SETTINGS* defaults = ffb_GetDefaults();
    // The tips walk the kinds table rather than KIND_ROWS, because it holds each kind's name and
    // settings entry.
    for (int32_t n = 0; n < ejoy_KindCount(); ++n) {
        const EJOY_KIND* kind = ejoy_KindAt(n);
        const KIND_ROW* row = RowOf(kind);
        if (row == nullptr) continue;
        page_TipSwitch(&g_ctrls[row->switchControl], kind->name);
        page_Tip(&g_ctrls[row->resetControl], RESET_TIPS[kind->pageRow]);
        page_TipDefault(&g_ctrls[row->defaultControl], kind->name, defaults->entry[kind->settingsEntry].scale);
    }
    for (int32_t box = 0; box < DURATION_COUNT; ++box) ShowDuration(box);
}

// Reads the position back in hundredths, so position -37 gives -0.37.
float SliderValue(int32_t control) { return page_PositionToValue(page_GetPosition(&g_ctrls[control])); }

const char* FallbackText(void)
{
    // Shows no text unless the device has a Shock effect to stand in, and none either when it has
    // both Twitch and Jolt.
    if (!page_CurrentHasEffect(EJOY_KIND_SHOCK)) return "";
    const int32_t twitch = page_CurrentHasEffect(EJOY_KIND_TWITCH);
    const int32_t jolt = page_CurrentHasEffect(EJOY_KIND_JOLT);
    if (!twitch && !jolt) return TEXT_NO_TWITCH_NO_JOLT;
    if (!twitch) return TEXT_NO_TWITCH;
    if (!jolt) return TEXT_NO_JOLT;
    return "";
}

void ZeroContinuousSliders(void)
{
    const int32_t sliders[] = {FF_FORCE_X,  FF_FORCE_Y,  FF_RESIST_1,        FF_RESIST_2,
                               FF_RESIST_3, FF_RESIST_4, FF_VIBRATE_STRENGTH};
    // These are the sliders queued on every tick, so after zeroing them the next tick queues zero
    // force, resistance and vibration.
    for (int32_t control : sliders) page_SetPosition(&g_ctrls[control], 0);
}

void RestoreDefaults(void)
{
    const FEEDBACK_SETTINGS* defaults = ffb_GetDefaults();
    for (int32_t n = 0; n < ejoy_KindCount(); ++n) {
        const EJOY_KIND* kind = ejoy_KindAt(n);
        const KIND_ROW* row = RowOf(kind);
        if (row == nullptr) continue;
        // Kinds without a row are skipped, so their entries keep their values.
        page_RestoreEntry(&g_ctrls[row->scaleControl], &g_ctrls[row->switchControl], &Entry(kind->settingsEntry),
                          &defaults->entry[kind->settingsEntry]);
    }
}

// A box without a duration taken plays nothing (the box is marked).
void QueueTwitch(void)
{
    // Held joystick buttons call these every tick as well, so a box holding no taken duration also
    // silences a held button, without a message.
    if (g_values.durationState[DURATION_TWITCH] == DURATION_TAKEN)
        ffb_QueueTwitch(g_values.twitchX, g_values.twitchY, g_values.duration[DURATION_TWITCH], 0);
}
void QueueJolt(void)
{
    if (g_values.durationState[DURATION_JOLT] == DURATION_TAKEN)
        ffb_QueueJolt(g_values.joltX, g_values.joltY, g_values.duration[DURATION_JOLT], 0);
}
void QueueShock(void)
{
    if (g_values.durationState[DURATION_SHOCK] == DURATION_TAKEN)
        ffb_QueueShock(g_values.shock, g_values.duration[DURATION_SHOCK]);
}

} // namespace

void page_ForceFeedbackLayout(void)
{
    const APP_RECT area = *frame_PageArea();
    const int32_t x0 = area.x;
    const int32_t y0 = area.y;
    const int32_t w = area.width;
    const int32_t h = area.height;
    // With h = 1000, each top button is 71 high and each kind row 100 high; the rows start at 162,
    // 282, 402, 522, 642 and 762, and the fallback label is at 882.
    const int32_t topHeight = page_Part(h, 0.0714285714);
    page_SetCell(&g_ctrls[FF_STOP], x0, y0, w, topHeight);
    page_SetCell(&g_ctrls[FF_RESTORE], x0, y0 + topHeight, w, topHeight);

    const int32_t rowHeight = page_Part(h, 0.1);
    auto cell = [&](int32_t control, int32_t kind, double left, double width) {
        page_SetCell(&g_ctrls[control], x0 + page_Part(w, left), y0 + page_Part(h, 0.162857 + 0.12 * kind),
                     page_Part(w, width), rowHeight);
    };
    for (int32_t kind = 0; kind < ROW_COUNT; ++kind) {
        const KIND_ROW& row = KIND_ROWS[kind];
        cell(row.switchControl, kind, 0.0, 0.05);
        // switchControl + 1 is the name label for Force, Resistence and Vibrate and the test
        // button for the other kinds, following the enum order.
        cell(row.switchControl + 1, kind, 0.05, 0.2); // label or test button
        cell(row.resetControl, kind, 0.6, 0.1);
        cell(row.scaleControl, kind, 0.7, 0.2);
        cell(row.defaultControl, kind, 0.9, 0.1);
    }
    // The middle controls differ per kind and are placed by name between 0.25 and 0.6 of the
    // width.
    cell(FF_FORCE_X, EJOY_KIND_FORCE, 0.25, 0.175);
    cell(FF_FORCE_Y, EJOY_KIND_FORCE, 0.425, 0.175);
    const double resistLeft[4] = {0.25, 0.3375, 0.425, 0.5125};
    for (int32_t i = 0; i < 4; ++i) cell(FF_RESIST_1 + i, EJOY_KIND_RESISTENCE, resistLeft[i], 0.0875);
    cell(FF_VIBRATE_STRENGTH, EJOY_KIND_VIBRATE, 0.25, 0.35);
    cell(FF_TWITCH_X, EJOY_KIND_TWITCH, 0.25, 0.125);
    cell(FF_TWITCH_Y, EJOY_KIND_TWITCH, 0.375, 0.125);
    cell(FF_TWITCH_DURATION, EJOY_KIND_TWITCH, 0.5, 0.1);
    cell(FF_JOLT_X, EJOY_KIND_JOLT, 0.25, 0.125);
    cell(FF_JOLT_Y, EJOY_KIND_JOLT, 0.375, 0.125);
    cell(FF_JOLT_DURATION, EJOY_KIND_JOLT, 0.5, 0.1);
    cell(FF_SHOCK_STRENGTH, EJOY_KIND_SHOCK, 0.25, 0.25);
    cell(FF_SHOCK_DURATION, EJOY_KIND_SHOCK, 0.5, 0.1);

    page_SetCell(&g_ctrls[FF_FALLBACK], x0, y0 + page_Part(h, 0.882857), w, rowHeight);
}

void page_ForceFeedbackMove(void) { page_MoveAll(g_ctrls, FF_COUNT); }

void page_ForceFeedbackCreate(HWND)
{
    if (g_created) return;
    page_StopCurrentEffects();
    // Continuous effects start from zero on each visit; since their sliders are queued every tick,
    // the first tick queues zero force, resistance and vibration.
    g_values.forceX = g_values.forceY = 0.0f;
    for (float& r : g_values.resistance) r = 0.0f;
    g_values.vibrate = 0.0f;
    page_ForceFeedbackLayout();

    const FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    // Scale sliders span 0..200, that is scales 0.00 to 2.00.
    auto scaleSlider = [&](int32_t control, int32_t entry) {
        CreateSlider(control, 0, 200, settings->entry[entry].scale);
    };

    CreateButton(FF_STOP, "Stop All Effects");
    CreateButton(FF_RESTORE, "Restore All Defaults");

    CreateSwitch(FF_FORCE_SWITCH, FFB_FORCE);
    ctrl_CreateCenteredLabel(&g_ctrls[FF_FORCE_LABEL], "Force");
    CreateSlider(FF_FORCE_X, -100, 100, g_values.forceX);
    CreateSlider(FF_FORCE_Y, -100, 100, g_values.forceY);
    CreateButton(FF_FORCE_R, "R");
    scaleSlider(FF_FORCE_SCALE, FFB_FORCE);
    CreateButton(FF_FORCE_D, "D");

    CreateSwitch(FF_RESIST_SWITCH, FFB_RESISTENCE);
    ctrl_CreateCenteredLabel(&g_ctrls[FF_RESIST_LABEL], "Resistence");
    for (int32_t i = 0; i < 4; ++i) CreateSlider(FF_RESIST_1 + i, 0, 100, g_values.resistance[i]);
    CreateButton(FF_RESIST_R, "R");
    scaleSlider(FF_RESIST_SCALE, FFB_RESISTENCE);
    CreateButton(FF_RESIST_D, "D");

    CreateSwitch(FF_VIBRATE_SWITCH, FFB_VIBRATE);
    ctrl_CreateCenteredLabel(&g_ctrls[FF_VIBRATE_LABEL], "Vibrate");
    CreateSlider(FF_VIBRATE_STRENGTH, 0, 100, g_values.vibrate);
    CreateButton(FF_VIBRATE_R, "R");
    scaleSlider(FF_VIBRATE_SCALE, FFB_VIBRATE);
    CreateButton(FF_VIBRATE_D, "D");

    CreateSwitch(FF_TWITCH_SWITCH, FFB_TWITCH);
    CreateButton(FF_TWITCH_TEST, "Twitch");
    CreateSlider(FF_TWITCH_X, -100, 100, g_values.twitchX);
    CreateSlider(FF_TWITCH_Y, -100, 100, g_values.twitchY);
    CreateDuration(FF_TWITCH_DURATION, DURATION_TWITCH);
    CreateButton(FF_TWITCH_R, "R");
    scaleSlider(FF_TWITCH_SCALE, FFB_TWITCH);
    CreateButton(FF_TWITCH_D, "D");

    CreateSwitch(FF_JOLT_SWITCH, FFB_JOLT);
    CreateButton(FF_JOLT_TEST, "Jolt");
    CreateSlider(FF_JOLT_X, -100, 100, g_values.joltX);
    CreateSlider(FF_JOLT_Y, -100, 100, g_values.joltY);
    CreateDuration(FF_JOLT_DURATION, DURATION_JOLT);
    CreateButton(FF_JOLT_R, "R");
    scaleSlider(FF_JOLT_SCALE, FFB_JOLT);
    CreateButton(FF_JOLT_D, "D");

    CreateSwitch(FF_SHOCK_SWITCH, FFB_SHOCK);
    CreateButton(FF_SHOCK_TEST, "Shock");
    CreateSlider(FF_SHOCK_STRENGTH, 0, 100, g_values.shock);
    CreateDuration(FF_SHOCK_DURATION, DURATION_SHOCK);
    CreateButton(FF_SHOCK_R, "R");
    scaleSlider(FF_SHOCK_SCALE, FFB_SHOCK);
    CreateButton(FF_SHOCK_D, "D");

    // The label's text is taken from FallbackText once, at creation.
    ctrl_CreateLabel(&g_ctrls[FF_FALLBACK], FallbackText(), FIRST_ID + FF_FALLBACK);

    ShowTips();
    // Set before enabling because page_ForceFeedbackEnable returns at once while it is 0.
    g_created = 1;
    page_ForceFeedbackEnable();
}

void page_ForceFeedbackDestroy(void)
{
    if (!g_created) return;
    page_DestroyAll(g_ctrls, FF_COUNT);
    g_created = 0;
}

void page_ForceFeedbackEnable(void)
{
    if (!g_created) return;
    const int32_t live = page_CurrentIsLive();
    int32_t rowEnabled[ROW_COUNT] = {};
    // Without a live device the loop does not run, so every row stays disabled, its switch, R and
    // "D" included.
    for (int32_t n = 0; live && n < ejoy_KindCount(); ++n) {
        // A kind plays when the device holds its effect or its stand-in's.
        const EJOY_KIND* kind = ejoy_KindAt(n);
        if (RowOf(kind) == nullptr) continue;
        // kind->fallback is another kind's number, or negative for none; for example, a Twitch row
        // is enabled on a device that holds only a Shock effect.
        rowEnabled[kind->pageRow] =
            page_CurrentHasEffect(kind->number) || (kind->fallback >= 0 && page_CurrentHasEffect(kind->fallback));
    }
    page_Enable(&g_ctrls[FF_STOP], live);
    // Restore All Defaults stays usable without a device because it only changes settings and
    // slider positions.
    page_Enable(&g_ctrls[FF_RESTORE], 1);
    for (int32_t kind = 0; kind < ROW_COUNT; ++kind)
        for (int32_t control = KIND_ROWS[kind].switchControl; control <= KIND_ROWS[kind].defaultControl; ++control)
            page_Enable(&g_ctrls[control], rowEnabled[kind]);
    page_Enable(&g_ctrls[FF_FALLBACK], 1);
}

int32_t page_ForceFeedbackCommand(int32_t id, int32_t code)
{
    const int32_t control = id - FIRST_ID;
    if (!g_created || control < 0 || control >= FF_COUNT) return -1;
    FEEDBACK_SETTINGS* settings = ffb_GetSettings();

    // Check boxes and duration boxes act on every notification.
    for (int32_t n = 0; n < ejoy_KindCount(); ++n) {
        const EJOY_KIND* kind = ejoy_KindAt(n);
        const KIND_ROW* row = RowOf(kind);
        // Switches are found by scanning the kinds and act on any notification code, like the
        // duration boxes below.
        if (row != nullptr && control == row->switchControl) {
            settings->entry[kind->settingsEntry].enabled = page_GetCheck(&g_ctrls[control]);
            // ShowTips rewrites every row's tips and all duration tips, not only this switch's.
            ShowTips();
            return 0;
        }
    }
    for (int32_t box = 0; box < DURATION_COUNT; ++box) {
        if (control == DURATION_BOXES[box].control) {
            // The box is reparsed on every notification it sends, so its state follows the text as
            // it is typed.
            ReadDuration(box);
            return 0;
        }
    }

    // Past this point only clicks act, on the "D", R, test and page buttons.
    if (code != BN_CLICKED) return 0;
    for (int32_t n = 0; n < ejoy_KindCount(); ++n) {
        const EJOY_KIND* kind = ejoy_KindAt(n);
        const KIND_ROW* row = RowOf(kind);
        if (row != nullptr && control == row->defaultControl) {
            const int32_t entry = kind->settingsEntry;
            // "D" restores only the scale here; the switch and the enabled flag keep their state.
            page_RestoreScale(&g_ctrls[row->scaleControl], &Entry(entry), &ffb_GetDefaults()->entry[entry]);
            return 0;
        }
    }
    switch (control) {
    case FF_STOP:
        ffb_StopAll();
        // The sliders are zeroed as well, because the next tick would otherwise queue their old
        // values again.
        ZeroContinuousSliders();
        break;
    case FF_RESTORE:
        RestoreDefaults();
        ShowTips();
        break;
    case FF_FORCE_R:
        page_SetPosition(&g_ctrls[FF_FORCE_X], 0);
        page_SetPosition(&g_ctrls[FF_FORCE_Y], 0);
        break;
    case FF_RESIST_R:
        for (int32_t i = 0; i < 4; ++i) page_SetPosition(&g_ctrls[FF_RESIST_1 + i], 0);
        break;
    case FF_VIBRATE_R:
        page_SetPosition(&g_ctrls[FF_VIBRATE_STRENGTH], 0);
        break;
    case FF_TWITCH_R:
        page_SetPosition(&g_ctrls[FF_TWITCH_X], 0);
        // Position 100 is 1.00, forward for Twitch and Jolt; Shock's 50 below is 0.50.
        page_SetPosition(&g_ctrls[FF_TWITCH_Y], 100);
        SetDuration(DURATION_TWITCH);
        break;
    case FF_JOLT_R:
        page_SetPosition(&g_ctrls[FF_JOLT_X], 0);
        page_SetPosition(&g_ctrls[FF_JOLT_Y], 100);
        SetDuration(DURATION_JOLT);
        break;
    case FF_SHOCK_R:
        page_SetPosition(&g_ctrls[FF_SHOCK_STRENGTH], 50);
        SetDuration(DURATION_SHOCK);
        break;
    case FF_TWITCH_TEST:
        // DurationRefused shows the message and returns 1; otherwise the held duration is queued
        // with the direction stored on the last tick.
        if (!DurationRefused(DURATION_TWITCH)) QueueTwitch();
        break;
    case FF_JOLT_TEST:
        if (!DurationRefused(DURATION_JOLT)) QueueJolt();
        break;
    case FF_SHOCK_TEST:
        if (!DurationRefused(DURATION_SHOCK)) QueueShock();
        break;
    default:
        break;
    }
    return 0;
}

void page_ForceFeedbackTick(void)
{
    if (!g_created) return;
    FEEDBACK_SETTINGS* settings = ffb_GetSettings();
    for (int32_t n = 0; n < ejoy_KindCount(); ++n) {
        const EJOY_KIND* kind = ejoy_KindAt(n);
        if (const KIND_ROW* row = RowOf(kind))
            page_ReadScale(&g_ctrls[row->scaleControl], &settings->entry[kind->settingsEntry], 0, 200);
    }

    // Continuous effects are queued from the slider positions on every tick, so output follows a
    // dragged slider without any command notification.
    g_values.forceX = SliderValue(FF_FORCE_X);
    g_values.forceY = SliderValue(FF_FORCE_Y);
    ffb_QueueForce(g_values.forceX, g_values.forceY);

    for (int32_t i = 0; i < 4; ++i) g_values.resistance[i] = SliderValue(FF_RESIST_1 + i);
    ffb_QueueResistence(g_values.resistance[0], g_values.resistance[1], g_values.resistance[2], g_values.resistance[3]);

    g_values.vibrate = SliderValue(FF_VIBRATE_STRENGTH);
    ffb_QueueVibrate(g_values.vibrate);

    // The Twitch, Jolt and Shock values are only stored here; they play when a test button or a
    // joystick button fires them.
    g_values.twitchX = SliderValue(FF_TWITCH_X);
    g_values.twitchY = SliderValue(FF_TWITCH_Y);
    g_values.joltX = SliderValue(FF_JOLT_X);
    g_values.joltY = SliderValue(FF_JOLT_Y);
    g_values.shock = SliderValue(FF_SHOCK_STRENGTH);

    EJOY_INFO* device = ejoy_InfoCurrent();
    if (device) {
        ejoy_InfoPoll(device);
        // Buttons 1 to 3 fire Twitch, Jolt and Shock on every tick they are held; there is no edge
        // detection.
        if (device->buttons & 0x1u) QueueTwitch();
        if (device->buttons & 0x2u) QueueJolt();
        if (device->buttons & 0x4u) QueueShock();
    }
    // One flush per tick, after all of the tick's queuing.
    ffb_Flush();
}
