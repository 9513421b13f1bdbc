// Controllers and bindings through SDL's virtual joysticks: which controllers
// open, the held test of a binding (keys, buttons, stick directions and the
// dead zone), which controller belongs to which player, the D-pad answering
// to the left stick, and the controller chord that opens the menu.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/fe_app.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_input.h"
#include "tests/frontend/support.h"

namespace {

// A stick direction is coded as FE_PAD_AXIS + 2 × axis for the negative way, plus one for the
// positive way; LEFTX is axis 0, so AXIS_LEFT_X is FE_PAD_AXIS itself, and AXIS_LEFT_X + 1 is
// right.
constexpr int AXIS_LEFT_X = FE_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_LEFTX;
constexpr int AXIS_LEFT_Y = FE_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_LEFTY;
constexpr int AXIS_RIGHT_X = FE_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_RIGHTX;

fe_binding binding(int key, int alt_key, int pad) { return fe_binding{key, alt_key, pad}; }

// Each test starts with the game-controller subsystem up, a zeroed fe_app, dead zone 25, no
// controller chosen for any player, and a log in a scratch folder that the tests read back.
struct Controllers : ::testing::Test {
    scratch_dir dir;
    std::vector<int> attached; // virtual device indices, in attach order
    // Keyboard state indexed by scancode; the bindings under test read it in place of SDL's own
    // keyboard state.
    uint8_t keys[512] = {};

    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // A real device would shift the device indices and the controller counts the tests expect.
        if (SDL_NumJoysticks() != 0)
            GTEST_SKIP() << "a real joystick is connected";
        std::memset(&fe_app, 0, sizeof fe_app);
        fe_app.settings.deadzone = 25;
        // -1 means no controller is chosen for that player; the tests below show that each player
        // then falls back to the controller matching his number.
        for (int &c : fe_app.settings.controller_of_player)
            c = -1;
        fe_log_open((dir.path + "/frontend.log").c_str());
    }

    void TearDown() override
    {
        // Controllers are closed before their virtual devices are detached and before the
        // subsystem quits.
        fe_controllers_close();
        fe_log_close();
        // The count is read again on each pass, so the loop detaches from the top until no device
        // remains.
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        std::memset(&fe_app, 0, sizeof fe_app);
    }

    // A virtual game controller with every button and axis SDL knows.
    int attach(const char *name, bool controller = true)
    {
        SDL_VirtualJoystickDesc d;
        std::memset(&d, 0, sizeof d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // An unknown joystick type with no button or axis masks gives a device that has no
        // controller mapping, and opening controllers skips it.
        d.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        if (controller) {
            // One mask bit per SDL button and per SDL axis, so the virtual device reports every
            // one of them.
            d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
            d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        }
        d.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        attached.push_back(index);
        return index;
    }

    // The argument is a position in fe_app.controllers, not a device index; the raw joystick
    // underneath is what the virtual setters need.
    SDL_Joystick *stick(int controller) { return SDL_GameControllerGetJoystick(fe_app.controllers[controller]); }

    void button(int controller, int b, bool down)
    {
        SDL_JoystickSetVirtualButton(stick(controller), b, down ? 1 : 0);
        // Updating at once lets the next query see the new state without pumping events.
        SDL_JoystickUpdate();
    }

    void axis(int controller, int a, int value)
    {
        SDL_JoystickSetVirtualAxis(stick(controller), a, Sint16(value));
        SDL_JoystickUpdate();
    }

    // Every button up and every stick centred.
    void release_all()
    {
        // Only opened controllers are reset, and a single update at the end publishes all the
        // changes.
        for (int c = 0; c < fe_app.controller_count; c++) {
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
                SDL_JoystickSetVirtualButton(stick(c), b, 0);
            for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++)
                SDL_JoystickSetVirtualAxis(stick(c), a, 0);
        }
        SDL_JoystickUpdate();
    }

    std::string log() const { return read_file_text(dir.path + "/frontend.log"); }
};

} // namespace

TEST_F(Controllers, OpenInDeviceOrderUpToEight)
{
    // The unmapped stick comes first, then nine pads, one more than FE_MAX_CONTROLLERS.
    attach("plain stick", false);
    for (int i = 0; i < 9; i++)
        attach(("pad " + std::to_string(i)).c_str());
    fe_controllers_open();
    ASSERT_EQ(fe_app.controller_count, FE_MAX_CONTROLLERS) << "a ninth controller is not opened";
    for (int i = 0; i < FE_MAX_CONTROLLERS; i++)
        EXPECT_STREQ(SDL_GameControllerName(fe_app.controllers[i]), ("pad " + std::to_string(i)).c_str());
    const std::string text = log();
    EXPECT_NE(text.find("controller 1: pad 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("controller 8: pad 7\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("plain stick"), std::string::npos) << "a joystick without a mapping is skipped";
    EXPECT_EQ(text.find("pad 8"), std::string::npos);

    // Unplugging re-enumerates everything: the main loop reopens on every change.
    for (int i = 0; i < 8; i++)
        SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
    // Detaching the eight newest devices leaves the plain stick and pad 0, so reopening gives one
    // controller and clears the slots after it.
    fe_controllers_open();
    ASSERT_EQ(fe_app.controller_count, 1);
    EXPECT_STREQ(SDL_GameControllerName(fe_app.controllers[0]), "pad 0");
    EXPECT_EQ(fe_app.controllers[1], nullptr);
    // Closing empties every slot and sets the count back to zero.
    fe_controllers_close();
    EXPECT_EQ(fe_app.controller_count, 0);
    EXPECT_EQ(fe_app.controllers[0], nullptr);
}

TEST_F(Controllers, KeysButtonsAndStickDirections)
{
    attach("pad");
    fe_controllers_open();
    ASSERT_EQ(fe_app.controller_count, 1);
    keys[SDL_SCANCODE_Z] = 1;
    keys[SDL_SCANCODE_KP_2] = 1;
    button(0, SDL_CONTROLLER_BUTTON_B, true);
    // -20000 is past the dead-zone threshold of 8191 (dead zone 25), so only the negative
    // direction of the right stick is held.
    axis(0, SDL_CONTROLLER_AXIS_RIGHTX, -20000);
    struct {
        const char *what;
        fe_binding b;
        bool held;
    } cases[] = {
        {"key", binding(SDL_SCANCODE_Z, -1, -1), true},
        {"alternate key", binding(SDL_SCANCODE_X, SDL_SCANCODE_KP_2, -1), true},
        {"keys up, no pad", binding(SDL_SCANCODE_X, SDL_SCANCODE_C, -1), false},
        {"key out of range", binding(512, 600, -1), false},
        {"button", binding(-1, -1, SDL_CONTROLLER_BUTTON_B), true},
        {"other button", binding(-1, -1, SDL_CONTROLLER_BUTTON_A), false},
        {"button past SDL's", binding(-1, -1, 42), false},
        {"stick, pushed way", binding(-1, -1, AXIS_RIGHT_X), true},
        {"stick, other way", binding(-1, -1, AXIS_RIGHT_X + 1), false},
        {"axis past SDL's", binding(-1, -1, FE_PAD_AXIS + 2 * 40), false},
    };
    // With one controller and no player assignments, players 0 and 1 both read it, so every case
    // must give the same answer for both.
    for (const auto &c : cases)
        for (int player : {0, 1})
            EXPECT_EQ(fe_binding_held(c.b, player, keys), c.held) << c.what << ", player " << player;
    // Without keyboard state the keys are never held, but the pad part of the binding is still
    // read.
    EXPECT_FALSE(fe_binding_held(binding(SDL_SCANCODE_X, -1, -1), 0, nullptr));
    EXPECT_TRUE(fe_binding_held(binding(SDL_SCANCODE_X, -1, SDL_CONTROLLER_BUTTON_B), 0, nullptr));
}

TEST_F(Controllers, DeadZoneThreshold)
{
    attach("pad");
    fe_controllers_open();
    ASSERT_EQ(fe_app.controller_count, 1);
    // Dead zone 25: threshold 25 x 32767 / 100 = 8191; a direction is held beyond it.
    struct {
        int deadzone, value;
        bool positive, negative;
    } cases[] = {
        {25, 8191, false, false},  {25, 8192, true, false},  {25, -8191, false, false},
        {25, -8192, false, true},  {5, 1639, true, false},   {5, 1638, false, false},
        {90, 29490, false, false}, {90, 29491, true, false}, {90, -32768, false, true},
    };
    // Odd codes are the positive way (right), even codes the negative way (left).
    const fe_binding right = binding(-1, -1, AXIS_LEFT_X + 1), left = binding(-1, -1, AXIS_LEFT_X);
    for (const auto &c : cases) {
        // The dead zone is read on each query, so changing it needs no reopening.
        fe_app.settings.deadzone = c.deadzone;
        axis(0, SDL_CONTROLLER_AXIS_LEFTX, c.value);
        for (int player : {0, 1}) {
            EXPECT_EQ(fe_binding_held(right, player, keys), c.positive) << c.deadzone << " " << c.value;
            EXPECT_EQ(fe_binding_held(left, player, keys), c.negative) << c.deadzone << " " << c.value;
        }
    }
}

TEST_F(Controllers, PlayersUseTheirOwnController)
{
    attach("first");
    fe_controllers_open();
    ASSERT_EQ(fe_app.controller_count, 1);
    button(0, SDL_CONTROLLER_BUTTON_A, true);
    const fe_binding a = binding(-1, -1, SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(fe_binding_held(a, 0, keys));
    EXPECT_TRUE(fe_binding_held(a, 1, keys));
    // With no assignment, player n reads controller n - 1, and a second controller does not exist
    // yet.
    EXPECT_FALSE(fe_binding_held(a, 2, keys)) << "one controller: player 2 has none";
    // controller_of_player is indexed by player minus one, so index 1 is player 2.
    fe_app.settings.controller_of_player[1] = 0;
    EXPECT_TRUE(fe_binding_held(a, 2, keys)) << "p2_controller 0: player 2 uses the first controller";
    EXPECT_FALSE(fe_binding_held(a, 5, keys)) << "there are four players";
    EXPECT_FALSE(fe_binding_held(a, -1, keys));

    // Two controllers: each player reads only his own; any controller for player 0.
    attach("second");
    fe_controllers_open();
    ASSERT_EQ(fe_app.controller_count, 2);
    // The assignment is cleared again, so player 1 falls back to controller 0 and player 2 to
    // controller 1.
    fe_app.settings.controller_of_player[1] = -1;
    release_all();
    button(1, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_FALSE(fe_binding_held(a, 1, keys));
    EXPECT_TRUE(fe_binding_held(a, 2, keys));
    EXPECT_TRUE(fe_binding_held(a, 0, keys));
    fe_app.settings.controller_of_player[0] = 1;
    EXPECT_TRUE(fe_binding_held(a, 1, keys)) << "p1_controller 1";
    fe_app.settings.controller_of_player[0] = 2;
    // Pointing a player at a slot past controller_count makes every pad binding fail for him.
    EXPECT_FALSE(fe_binding_held(a, 1, keys)) << "a controller that is not connected is never held";
}

TEST_F(Controllers, DpadFollowsTheLeftStickOfThePlayersController)
{
    attach("first");
    attach("second");
    fe_controllers_open();
    ASSERT_EQ(fe_app.controller_count, 2);
    struct {
        // 9000 is past the threshold of 8191 for dead zone 25, so each row should hold exactly one
        // D-pad direction.
        int axis, value, dpad;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTY, -9000, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {SDL_CONTROLLER_AXIS_LEFTY, 9000, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {SDL_CONTROLLER_AXIS_LEFTX, -9000, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {SDL_CONTROLLER_AXIS_LEFTX, 9000, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    };
    const int dpads[] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                         SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    for (const auto &c : cases) {
        release_all();
        axis(1, c.axis, c.value);
        for (int d : dpads) {
            const fe_binding b = binding(-1, -1, d);
            EXPECT_EQ(fe_binding_held(b, 2, keys), d == c.dpad) << c.axis << " " << c.value << " -> " << d;
            EXPECT_FALSE(fe_binding_held(b, 1, keys)) << "player 1's controller is centred";
            EXPECT_FALSE(fe_binding_held(b, 0, keys)) << "hotkeys do not follow the stick";
        }
        // The value's sign picks the code: c.value > 0 adds 1, the positive way, so player 0 still
        // sees the plain stick direction.
        EXPECT_TRUE(fe_binding_held(
            binding(-1, -1,
                    c.axis == SDL_CONTROLLER_AXIS_LEFTX ? AXIS_LEFT_X + (c.value > 0) : AXIS_LEFT_Y + (c.value > 0)),
            0, keys));
    }
    // Inside the dead zone, or on the right stick, the D-pad stays up.
    release_all();
    // -8191 sits exactly on the threshold, which is not past it, and the right stick never stands
    // in for the D-pad.
    axis(1, SDL_CONTROLLER_AXIS_LEFTY, -8191);
    axis(1, SDL_CONTROLLER_AXIS_RIGHTY, -30000);
    EXPECT_FALSE(fe_binding_held(binding(-1, -1, SDL_CONTROLLER_BUTTON_DPAD_UP), 2, keys));
    // Other buttons never answer to the stick.
    axis(1, SDL_CONTROLLER_AXIS_LEFTY, -30000);
    EXPECT_FALSE(fe_binding_held(binding(-1, -1, SDL_CONTROLLER_BUTTON_A), 2, keys));
    EXPECT_TRUE(fe_binding_held(binding(-1, -1, SDL_CONTROLLER_BUTTON_DPAD_UP), 2, keys));
    // The real D-pad still works.
    release_all();
    // A real D-pad press on controller 0 is read by player 1, with no stick involved.
    button(0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_TRUE(fe_binding_held(binding(-1, -1, SDL_CONTROLLER_BUTTON_DPAD_LEFT), 1, keys));
}

TEST_F(Controllers, MenuChordOnOneController)
{
    EXPECT_FALSE(fe_menu_combo_held()) << "no controllers";
    attach("first");
    attach("second");
    fe_controllers_open();
    ASSERT_EQ(fe_app.controller_count, 2);
    struct {
        int combo;
        // The buttons pressed for the case, as (controller position, button) pairs.
        std::vector<std::pair<int, int>> down; // (controller, button)
        bool held;
    } cases[] = {
        {0, {{0, SDL_CONTROLLER_BUTTON_BACK}, {0, SDL_CONTROLLER_BUTTON_START}}, true},
        {0, {{1, SDL_CONTROLLER_BUTTON_BACK}, {1, SDL_CONTROLLER_BUTTON_START}}, true},
        {0, {{0, SDL_CONTROLLER_BUTTON_BACK}, {1, SDL_CONTROLLER_BUTTON_START}}, false},
        {0, {{0, SDL_CONTROLLER_BUTTON_START}}, false},
        {1, {{1, SDL_CONTROLLER_BUTTON_GUIDE}}, true},
        {1, {{0, SDL_CONTROLLER_BUTTON_BACK}, {0, SDL_CONTROLLER_BUTTON_START}}, false},
        {2, {{0, SDL_CONTROLLER_BUTTON_RIGHTSTICK}}, true},
        {2, {{0, SDL_CONTROLLER_BUTTON_LEFTSTICK}}, false},
        {3, {{0, SDL_CONTROLLER_BUTTON_LEFTSTICK}, {0, SDL_CONTROLLER_BUTTON_RIGHTSTICK}}, true},
        {3, {{0, SDL_CONTROLLER_BUTTON_LEFTSTICK}, {1, SDL_CONTROLLER_BUTTON_RIGHTSTICK}}, false},
        {3, {{1, SDL_CONTROLLER_BUTTON_RIGHTSTICK}}, false},
        {4, {{0, SDL_CONTROLLER_BUTTON_LEFTSTICK}, {0, SDL_CONTROLLER_BUTTON_RIGHTSTICK}}, false},
        {-1, {{0, SDL_CONTROLLER_BUTTON_BACK}, {0, SDL_CONTROLLER_BUTTON_START}}, false},
    };
    for (const auto &c : cases) {
        release_all();
        // Checked after release so that a chord left down from the previous case cannot pass the
        // next one.
        EXPECT_FALSE(fe_menu_combo_held());
        for (auto [controller, b] : c.down)
            button(controller, b, true);
        // The chord setting is read when queried, so setting it after the presses is enough.
        fe_app.settings.menu_combo = c.combo;
        // The pointer difference gives the row's index for the failure message.
        EXPECT_EQ(fe_menu_combo_held(), c.held) << "chord " << c.combo << ", case " << (&c - cases);
    }
}
