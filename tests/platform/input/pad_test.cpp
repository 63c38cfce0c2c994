// Pads from SDL virtual controllers, a keyboard-state array of our own and a
// scripted mouse, read back as the console's pad bytes.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/system/pad_card.h"
#include "platform/geometry/gte.h"
#include "platform/host/zeri_host.h"
#include "platform/input/pad.h"
#include "platform/render/render_context.h"
#include "platform/system/notice.h"
#include "platform/system/zeri_system.h"
#include "tests/support/guest_fixture.h"

namespace {

uint8_t g_keys[SDL_NUM_SCANCODES];
int g_mouseDx = 0, g_mouseDy = 0;
uint32_t g_mouseButtons = 0;

uint32_t ScriptedMouse(int* dx, int* dy) {
    *dx = g_mouseDx;
    *dy = g_mouseDy;
    g_mouseDx = g_mouseDy = 0;
    return g_mouseButtons;
}

uint16_t Word(const uint8_t* buf) { return uint16_t(buf[2] | (buf[3] << 8)); }
uint16_t Pressed(std::initializer_list<int> bits) {
    uint16_t w = 0xFFFF;
    for (int b : bits) w = uint16_t(w & ~(1u << b));
    return w;
}

struct PadTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // The program's event pump, as the start sets it (no window here).
        ZerI_Sys_SetEventPump(ZerI_Host_PumpEvents);
        ZerI_Settings_SetDefaults();
        std::memset(g_keys, 0, sizeof g_keys);
        ZerI_Pad_SetKeyboardState(g_keys);
        ZerI_Pad_SetMouseReader(ScriptedMouse);
        g_mouseDx = g_mouseDy = 0;
        g_mouseButtons = 0;
        g_ZerI_Memory = ConsoleRAM;
        MouseCaptured = 0;
        MouseLookSeeded = 0;
        WidescreenEnabled = 0;
        AspectFactor = 1.0f;
        RightAltHeld = false;
        NoticeState = NoticeStateRecord{};
        std::memset(PadBuffer1, 0xFF, sizeof PadBuffer1);
        std::memset(PadBuffer2, 0xFF, sizeof PadBuffer2);
        for (PadSlotRecord& s : PadSlot) s = PadSlotRecord{-1, nullptr, nullptr, 0, -1};
        Call(InitPadBuffers);
        ZerI_Pad_Update();  // settles the key edges of the previous test
    }
    void TearDown() override {
        ZerI_Pad_CloseAll();
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        ZerI_Sys_PumpEvents();
        ZerI_Pad_SetKeyboardState(nullptr);
        ZerI_Pad_SetMouseReader(nullptr);
        ZerI_Pad_SetClock(nullptr);
        PadsInitialised = 0;
        SDL_Quit();
        GuestFixture::TearDown();
    }

    // A virtual game controller, plugged in through the event pump.
    SDL_Joystick* Plug() {
        int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr);
        ZerI_Sys_PumpEvents();
        return j;
    }
    void Update() { ZerI_Pad_Update(); }
};

// The console's view of each input, one case per row.
struct InputCase {
    const char* name;
    std::vector<int> buttons;                 // SDL controller buttons held
    std::vector<std::pair<int, int>> axes;    // SDL axis, value
    std::vector<int> keys;                    // scancodes held
    uint32_t mouseButtons;
    uint16_t word;                            // expected port-1 button word
    uint8_t analog[4];                        // expected +4..+7
};

TEST_F(PadTest, EveryInputGivesTheConsoleBytes) {
    SDL_Joystick* j = Plug();
    ASSERT_NE(PadSlot[0].controller, nullptr);
    const uint8_t C = 0x80;
    const InputCase cases[] = {
        {"nothing", {}, {}, {}, 0, 0xFFFF, {C, C, C, C}},
        {"cross", {SDL_CONTROLLER_BUTTON_A}, {}, {}, 0, Pressed({PAD_CROSS}), {C, C, C, C}},
        {"circle", {SDL_CONTROLLER_BUTTON_B}, {}, {}, 0, Pressed({PAD_CIRCLE}), {C, C, C, C}},
        {"square", {SDL_CONTROLLER_BUTTON_X}, {}, {}, 0, Pressed({PAD_SQUARE}), {C, C, C, C}},
        {"triangle", {SDL_CONTROLLER_BUTTON_Y}, {}, {}, 0, Pressed({PAD_TRIANGLE}), {C, C, C, C}},
        {"start", {SDL_CONTROLLER_BUTTON_START}, {}, {}, 0, Pressed({PAD_START}), {C, C, C, C}},
        {"select", {SDL_CONTROLLER_BUTTON_BACK}, {}, {}, 0, Pressed({PAD_SELECT}), {C, C, C, C}},
        {"shoulders", {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}, {}, {}, 0,
         Pressed({PAD_L1, PAD_R1}), {C, C, C, C}},
        {"sticks", {SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK}, {}, {}, 0,
         Pressed({PAD_L3, PAD_R3}), {C, C, C, C}},
        {"d-pad", {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT}, {}, {}, 0,
         Pressed({PAD_UP, PAD_LEFT}), {C, C, C, C}},
        {"d-pad 2", {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, {}, {}, 0,
         Pressed({PAD_DOWN, PAD_RIGHT}), {C, C, C, C}},
        // Triggers press L2/R2 only past half way. SDL scales a raw trigger
        // of -32768..32767 to 0..32767: raw 2 reads 16384, raw 3 16385.
        {"trigger half", {}, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 2}}, {}, 0, 0xFFFF, {C, C, C, C}},
        {"trigger past half", {}, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3}}, {}, 0, Pressed({PAD_L2}),
         {C, C, C, C}},
        {"right trigger", {}, {{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767}}, {}, 0, Pressed({PAD_R2}),
         {C, C, C, C}},
        // Sticks: value / 256 + 128, right stick at +4/+5, left at +6/+7.
        // Beside the bytes, the left stick presses the d-pad's directions and
        // the right stick's horizontal axis L1 and R1, past half way as every
        // axis bound to a button (up is SDL's negative Y).
        {"left stick", {}, {{SDL_CONTROLLER_AXIS_LEFTX, 32767}, {SDL_CONTROLLER_AXIS_LEFTY, -32768}}, {}, 0,
         Pressed({PAD_RIGHT, PAD_UP}), {C, C, 255, 0}},
        {"left stick other way", {}, {{SDL_CONTROLLER_AXIS_LEFTX, -32768}, {SDL_CONTROLLER_AXIS_LEFTY, 32767}}, {},
         0, Pressed({PAD_LEFT, PAD_DOWN}), {C, C, 0, 255}},
        {"left stick half way", {}, {{SDL_CONTROLLER_AXIS_LEFTX, 16384}, {SDL_CONTROLLER_AXIS_LEFTY, -16384}}, {}, 0,
         0xFFFF, {C, C, 192, 64}},
        {"left stick past half way", {}, {{SDL_CONTROLLER_AXIS_LEFTX, 16385}, {SDL_CONTROLLER_AXIS_LEFTY, -16385}},
         {}, 0, Pressed({PAD_RIGHT, PAD_UP}), {C, C, 192, 64}},
        {"right stick", {}, {{SDL_CONTROLLER_AXIS_RIGHTX, -12800}, {SDL_CONTROLLER_AXIS_RIGHTY, 2560}}, {}, 0,
         0xFFFF, {78, 138, C, C}},
        {"right stick turns left", {}, {{SDL_CONTROLLER_AXIS_RIGHTX, -16385}}, {}, 0, Pressed({PAD_L1}),
         {64, C, C, C}},
        {"right stick turns right", {}, {{SDL_CONTROLLER_AXIS_RIGHTX, 32767}, {SDL_CONTROLLER_AXIS_RIGHTY, 32767}},
         {}, 0, Pressed({PAD_R1}), {255, 255, C, C}},
        {"stick and d-pad at once", {SDL_CONTROLLER_BUTTON_DPAD_UP}, {{SDL_CONTROLLER_AXIS_LEFTY, -32768}}, {}, 0,
         Pressed({PAD_UP}), {C, C, C, 0}},
        // Keyboard and mouse combine with the controller on port 1.
        {"W and S", {}, {}, {SDL_SCANCODE_W, SDL_SCANCODE_DOWN}, 0, Pressed({PAD_UP, PAD_DOWN}), {C, C, C, C}},
        {"A and D", {}, {}, {SDL_SCANCODE_LEFT, SDL_SCANCODE_D}, 0, Pressed({PAD_L1, PAD_R1}), {C, C, C, C}},
        {"circle keys", {}, {}, {SDL_SCANCODE_SPACE}, 0, Pressed({PAD_CIRCLE}), {C, C, C, C}},
        {"left shift", {}, {}, {SDL_SCANCODE_LSHIFT}, 0, Pressed({PAD_CIRCLE}), {C, C, C, C}},
        {"E", {}, {}, {SDL_SCANCODE_E}, 0, Pressed({PAD_CIRCLE}), {C, C, C, C}},
        {"F", {}, {}, {SDL_SCANCODE_F}, 0, Pressed({PAD_CIRCLE}), {C, C, C, C}},
        {"Q", {}, {}, {SDL_SCANCODE_Q}, 0, Pressed({PAD_TRIANGLE}), {C, C, C, C}},
        {"Escape", {}, {}, {SDL_SCANCODE_ESCAPE}, 0, Pressed({PAD_TRIANGLE}), {C, C, C, C}},
        {"Up key", {}, {}, {SDL_SCANCODE_UP}, 0, Pressed({PAD_UP}), {C, C, C, C}},
        {"S key", {}, {}, {SDL_SCANCODE_S}, 0, Pressed({PAD_DOWN}), {C, C, C, C}},
        {"A key", {}, {}, {SDL_SCANCODE_A}, 0, Pressed({PAD_L1}), {C, C, C, C}},
        {"Right key", {}, {}, {SDL_SCANCODE_RIGHT}, 0, Pressed({PAD_R1}), {C, C, C, C}},
        {"Return and Tab", {}, {}, {SDL_SCANCODE_RETURN, SDL_SCANCODE_TAB}, 0, Pressed({PAD_START, PAD_SELECT}),
         {C, C, C, C}},
        {"left mouse", {}, {}, {}, SDL_BUTTON(SDL_BUTTON_LEFT), Pressed({PAD_CROSS}), {C, C, C, C}},
        {"right mouse", {}, {}, {}, SDL_BUTTON(SDL_BUTTON_RIGHT), Pressed({PAD_SQUARE}), {C, C, C, C}},
        {"pad and key", {SDL_CONTROLLER_BUTTON_A}, {}, {SDL_SCANCODE_W}, 0, Pressed({PAD_CROSS, PAD_UP}),
         {C, C, C, C}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(j, b, 0);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) SDL_JoystickSetVirtualAxis(j, a, 0);
        std::memset(g_keys, 0, sizeof g_keys);
        for (int b : c.buttons) SDL_JoystickSetVirtualButton(j, b, 1);
        for (auto [a, v] : c.axes) SDL_JoystickSetVirtualAxis(j, a, int16_t(v));
        for (int k : c.keys) g_keys[k] = 1;
        g_mouseButtons = c.mouseButtons;
        Update();
        if (c.axes.size() == 1 && c.axes[0].first == SDL_CONTROLLER_AXIS_TRIGGERLEFT && c.axes[0].second < 100) {
            EXPECT_EQ(SDL_GameControllerGetAxis(PadSlot[0].controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT),
                      16382 + c.axes[0].second);
        }
        EXPECT_EQ(Word(PadBuffer1), c.word);
        EXPECT_EQ(PadBuffer1[1], PAD_TYPE_DIGITAL);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(PadBuffer1[4 + i], c.analog[i]) << "analog byte " << (4 + i);
        // The game's read: complement, bytes exchanged.
        Call(ReadPadButtons);
        EXPECT_EQ(Result(), Pad_ButtonMask(c.word));
    }
}

TEST_F(PadTest, AKeyMarksPort1PresentAndDigital) {
    PadBuffer1[0] = 0xFF;
    g_keys[SDL_SCANCODE_W] = 1;
    Update();
    EXPECT_EQ(PadBuffer1[0], 0);
    EXPECT_EQ(PadBuffer1[1], PAD_TYPE_DIGITAL);
}

TEST_F(PadTest, SelectStartTogglesAnalogOncePerHoldAndHidesTheButtons) {
    SDL_Joystick* j = Plug();
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_BACK, 1);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 1);
    StartCapture();
    for (int i = 0; i < 10; ++i) {
        Update();
        EXPECT_EQ(Word(PadBuffer1), 0xFFFF);
    }
    std::string out = EndCapture();
    EXPECT_EQ(PadBuffer1[1], PAD_TYPE_ANALOG);
    EXPECT_EQ(out, "[Zer-I] Port 1 ANALOG: ON\n");
    // Release and hold again: back to digital.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 0);
    Update();
    EXPECT_EQ(Word(PadBuffer1), Pressed({PAD_SELECT}));
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 1);
    StartCapture();
    Update();
    Update();
    out = EndCapture();
    EXPECT_EQ(PadBuffer1[1], PAD_TYPE_DIGITAL);
    EXPECT_EQ(out, "[Zer-I] Port 1 ANALOG: OFF\n");
}

TEST_F(PadTest, AKeyTurnsAnalogPort1BackToDigitalWithoutALine) {
    PadBuffer1[1] = PAD_TYPE_ANALOG;
    g_keys[SDL_SCANCODE_SPACE] = 1;
    StartCapture();
    Update();
    EXPECT_EQ(EndCapture(), "");
    EXPECT_EQ(PadBuffer1[1], PAD_TYPE_DIGITAL);
}

TEST_F(PadTest, AMissingControllerReadsNothingPressedAndCentredSticks) {
    // Port 2 has no controller: nothing pressed, sticks at the centre, even
    // while keys are down (they only reach port 1).
    g_keys[SDL_SCANCODE_W] = 1;
    PadBuffer2[4] = 0;
    Update();
    EXPECT_EQ(Word(PadBuffer2), 0xFFFF);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(PadBuffer2[i], 0x80);
    EXPECT_EQ(PadBuffer2[1], PAD_TYPE_NONE);
}

TEST_F(PadTest, RightAltHeldKeepsTheLastValues) {
    g_keys[SDL_SCANCODE_W] = 1;
    Update();
    ASSERT_EQ(Word(PadBuffer1), Pressed({PAD_UP}));
    RightAltHeld = true;
    g_keys[SDL_SCANCODE_W] = 0;
    g_keys[SDL_SCANCODE_S] = 1;
    Update();
    EXPECT_EQ(Word(PadBuffer1), Pressed({PAD_UP}));
    RightAltHeld = false;
    Update();
    EXPECT_EQ(Word(PadBuffer1), Pressed({PAD_DOWN}));
}

TEST_F(PadTest, BeforeThePadStartUpOnlyEventsArePumped) {
    PadsInitialised = 0;
    g_keys[SDL_SCANCODE_W] = 1;
    Update();
    EXPECT_EQ(Word(PadBuffer1), 0xFFFF);
}

TEST_F(PadTest, F1CapturesTheMouseAndWritesTheViewAngles) {
    W16(PLAYER_YAW_ADDRESS, 1000);
    W16(PLAYER_PITCH_ADDRESS, uint16_t(-100));
    g_keys[SDL_SCANCODE_F1] = 1;
    StartCapture();
    Update();
    Update();  // held: no second toggle
    EXPECT_EQ(EndCapture(), "Mouse Captured\n");
    ASSERT_EQ(MouseCaptured, 1);
    g_keys[SDL_SCANCODE_F1] = 0;
    g_mouseDx = 10;
    g_mouseDy = 4;
    Update();
    EXPECT_EQ(int16_t(R16(PLAYER_YAW_ADDRESS)), 985);   // +10 px lowers the yaw by 15
    EXPECT_EQ(int16_t(R16(PLAYER_PITCH_ADDRESS)), -94);
    // The pitch stops at 800.
    g_mouseDy = 10000;
    Update();
    EXPECT_EQ(int16_t(R16(PLAYER_PITCH_ADDRESS)), 800);
    g_mouseDy = -10000;
    Update();
    EXPECT_EQ(int16_t(R16(PLAYER_PITCH_ADDRESS)), -800);
    // The game writes its own yaw between two polls (a map entry, a warp):
    // the next poll adds the motion to it instead of putting an old value
    // back.
    W16(PLAYER_YAW_ADDRESS, 2500);
    g_mouseDx = 2;
    g_mouseDy = 0;
    Update();
    EXPECT_EQ(int16_t(R16(PLAYER_YAW_ADDRESS)), 2497);
    EXPECT_EQ(int16_t(R16(PLAYER_PITCH_ADDRESS)), -800);
    g_mouseDx = 0;
    Update();
    EXPECT_EQ(int16_t(R16(PLAYER_YAW_ADDRESS)), 2497);
    // Release, the game turns, capture again: the motion goes on from the
    // game's angles.
    g_keys[SDL_SCANCODE_F1] = 1;
    StartCapture();
    Update();
    g_keys[SDL_SCANCODE_F1] = 0;
    Update();
    EXPECT_EQ(EndCapture(), "Mouse Released\n");
    EXPECT_EQ(MouseCaptured, 0);
    W16(PLAYER_YAW_ADDRESS, 3000);
    g_mouseDx = 50;
    Update();  // not captured: no writes
    EXPECT_EQ(R16(PLAYER_YAW_ADDRESS), 3000);
    g_keys[SDL_SCANCODE_F1] = 1;
    StartCapture();
    Update();
    EndCapture();
    EXPECT_EQ(int16_t(R16(PLAYER_YAW_ADDRESS)), 3000);
    EXPECT_EQ(int16_t(R16(PLAYER_PITCH_ADDRESS)), -800);
    g_keys[SDL_SCANCODE_F1] = 0;
    g_mouseDx = 50;
    Update();
    EXPECT_EQ(int16_t(R16(PLAYER_YAW_ADDRESS)), 2925);  // 3000 - 50 x 1.5
}

TEST_F(PadTest, F3TogglesWidescreenWithANotice) {
    RenderWidth = 1280;
    RenderHeight = 540;
    g_keys[SDL_SCANCODE_F3] = 1;
    Update();
    Update();
    EXPECT_EQ(WidescreenEnabled, 1);
    // The picture is 16:9 whatever the window (the frame letterboxes it):
    // 16:9 over 4:3, not the window's 1280 / 540 over 4:3.
    EXPECT_NEAR(AspectFactor, (16.0 / 9.0) / (4.0 / 3.0), 1e-5);
    // The geometry coprocessor's projection takes the same switch and factor.
    EXPECT_EQ(GteWidescreenEnabled, 1);
    EXPECT_FLOAT_EQ(GteAspectFactor, AspectFactor);
    const uint8_t wide[] = {22, 8, 3, 4, 18, 2, 17, 4, 4, 13, 255};
    EXPECT_EQ(0, std::memcmp(NoticeState.codes, wide, sizeof wide));
    for (size_t i = sizeof wide; i < NOTICE_CODE_COUNT; ++i) EXPECT_EQ(NoticeState.codes[i], 255);
    EXPECT_EQ(NoticeState.active, 1);
    EXPECT_EQ(NoticeState.state, NOTICE_FADE_IN);
    EXPECT_EQ(NoticeState.x, 100);
    EXPECT_EQ(NoticeState.y, 200);
    EXPECT_FLOAT_EQ(NoticeState.timeLeft, 3.0f);
    EXPECT_FLOAT_EQ(NoticeState.duration, 3.0f);
    EXPECT_EQ(NoticeState.alpha, 0);
    g_keys[SDL_SCANCODE_F3] = 0;
    Update();
    RenderWidth = 640;
    RenderHeight = 480;
    g_keys[SDL_SCANCODE_F3] = 1;
    Update();
    EXPECT_EQ(WidescreenEnabled, 0);
    EXPECT_EQ(GteWidescreenEnabled, 0);
    // Off keeps the factor of the last switch on.
    EXPECT_NEAR(AspectFactor, (16.0 / 9.0) / (4.0 / 3.0), 1e-5);
    const uint8_t original[] = {14, 17, 8, 6, 8, 13, 0, 11, 255};
    EXPECT_EQ(0, std::memcmp(NoticeState.codes, original, sizeof original));
}

TEST_F(PadTest, HotPlugListsTheDevices) {
    StartCapture();
    SDL_Joystick* j = Plug();
    EXPECT_EQ(EndCapture(),
              "[Zer-I] SDL GameController list:\n[Zer-I]   0 'Virtual Controller'\n[Zer-I] No SDL haptics found!\n");
    SDL_JoystickClose(j);
    StartCapture();
    SDL_JoystickDetachVirtual(0);
    ZerI_Sys_PumpEvents();
    EXPECT_EQ(EndCapture(), "[Zer-I] No SDL GameControllers found!\n[Zer-I] No SDL haptics found!\n");
    EXPECT_EQ(PadSlot[0].controller, nullptr);
}

TEST_F(PadTest, MappingsComeFromGameControllerDbWhenPresent) {
    TempDir dir("dm_pad_db");
    dir.Enter();
    const char* guid = "03000000aaaa0000bbbb000000000000";
    FILE* f = std::fopen("gamecontrollerdb.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s,Duskmoor Test Pad,a:b1,b:b0,x:b3,y:b2,start:b9,back:b8,platform:Linux,\n", guid);
    std::fclose(f);
    ZerI_Pad_SetKeyboardState(nullptr);  // the pad system not started yet
    ZerI_Pad_InitSystem();
    EXPECT_NE(PadKeyboardState, nullptr);
    char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid));
    ASSERT_NE(mapping, nullptr);
    EXPECT_NE(std::string(mapping).find("Duskmoor Test Pad"), std::string::npos);
    SDL_free(mapping);
    // A missing file adds nothing and says nothing.
    TempDir empty("dm_pad_nodb");
    empty.Enter();
    ZerI_Pad_SetKeyboardState(nullptr);
    StartCapture();
    ZerI_Pad_InitSystem();
    EXPECT_EQ(EndCapture(), "");
    ZerI_Pad_SetKeyboardState(g_keys);
}

TEST_F(PadTest, HotPlugKeepsOpenControllersAndMatchesRemovalByInstance) {
    SDL_Joystick* first = Plug();
    ASSERT_NE(PadSlot[0].controller, nullptr);
    SDL_GameController* firstController = PadSlot[0].controller;
    SDL_Joystick* second = Plug();
    ASSERT_NE(PadSlot[1].controller, nullptr);
    // The first one stayed open and keeps working.
    EXPECT_EQ(PadSlot[0].controller, firstController);
    EXPECT_TRUE(SDL_GameControllerGetAttached(firstController));
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 1);
    Update();
    EXPECT_EQ(Word(PadBuffer1), Pressed({PAD_CROSS}));
    // Unplug the first: device index 0 now names the second, yet only the
    // first's slot lets go.
    SDL_JoystickID secondId = SDL_JoystickInstanceID(second);
    SDL_JoystickClose(first);
    SDL_JoystickDetachVirtual(0);
    ZerI_Sys_PumpEvents();
    EXPECT_EQ(PadSlot[0].controller, nullptr);
    ASSERT_NE(PadSlot[1].controller, nullptr);
    EXPECT_EQ(PadSlot[1].instanceId, secondId);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_B, 1);
    Update();
    EXPECT_EQ(Word(PadBuffer2), Pressed({PAD_CIRCLE}));
    EXPECT_EQ(Word(PadBuffer1), 0xFFFF);
    // Plugged in again, it gets an empty slot back.
    Plug();
    EXPECT_NE(PadSlot[0].controller, nullptr);
    SDL_JoystickClose(second);
}

// The port-1 controller chosen in play (controller.player_one, the settings
// menu's choice among the plugged-in ones): the ports are taken again, the
// chosen one on port 1 and the other on port 2; -1 goes back to the first
// plugged in.
TEST_F(PadTest, ThePortOneControllerIsTheOneChosen) {
    SDL_Joystick* first = Plug();
    SDL_Joystick* second = Plug();
    const SDL_JoystickID firstId = SDL_JoystickInstanceID(first), secondId = SDL_JoystickInstanceID(second);
    ASSERT_EQ(PadSlot[0].instanceId, firstId);
    ZerI_Settings.playerOne = 1;
    ZerI_Pad_ChoosePortOne();
    EXPECT_EQ(PadSlot[0].instanceId, secondId);
    EXPECT_EQ(PadSlot[1].instanceId, firstId);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 1);
    Update();
    EXPECT_EQ(Word(PadBuffer1), Pressed({PAD_CROSS})) << "the chosen one plays on port 1";
    EXPECT_EQ(Word(PadBuffer2), 0xFFFF);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 0);
    ZerI_Settings.playerOne = -1;
    ZerI_Pad_ChoosePortOne();
    EXPECT_EQ(PadSlot[0].instanceId, firstId);
    EXPECT_EQ(PadSlot[1].instanceId, secondId);
    // A choice that is not plugged in leaves the ports in SDL's order.
    ZerI_Settings.playerOne = 5;
    ZerI_Pad_ChoosePortOne();
    EXPECT_EQ(PadSlot[0].instanceId, firstId);
    ZerI_Settings.playerOne = -1;
    SDL_JoystickClose(first);
    SDL_JoystickClose(second);
}

// ---- Presses shorter than a read ------------------------------------------

// An event through SDL's own queue, as the window system hands it over: the
// devices' state (the keyboard array, the mouse's buttons) is not touched,
// so a press and its release before a read leave no trace there.
void PushKey(SDL_EventType type, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
}
void TapKey(SDL_Scancode sc) {
    PushKey(SDL_KEYDOWN, sc);
    PushKey(SDL_KEYUP, sc);
}
void TapMouse(uint8_t button) {
    for (SDL_EventType type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}
// A virtual controller's button or axis to a value and back before the
// read: each change goes through SDL's joystick update into the queue.
void FlickButton(SDL_Joystick* j, int button) {
    SDL_JoystickSetVirtualButton(j, button, 1);
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualButton(j, button, 0);
    SDL_JoystickUpdate();
}
void FlickAxis(SDL_Joystick* j, int axis, int16_t to, int16_t back) {
    SDL_JoystickSetVirtualAxis(j, axis, to);
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualAxis(j, axis, back);
    SDL_JoystickUpdate();
}

struct TapCase {
    const char* name;
    std::function<void(SDL_Joystick* first, SDL_Joystick* second)> tap;
    uint16_t port1;  // port 1's button word at the read after the tap
    uint16_t port2;
    uint32_t mask;   // the game's read of port 1 (pressed = 1)
};

// A press let go before the next read is read as held by it, once, through
// every binding the live state follows; the read after sees it released.
TEST_F(PadTest, APressLetGoBeforeTheReadIsReadOnce) {
    SDL_Joystick* first = Plug();
    SDL_Joystick* second = Plug();
    // A third controller, open (so SDL sends its controller events) but on
    // no port.
    SDL_Joystick* third = Plug();
    SDL_GameController* thirdPad = SDL_GameControllerOpen(2);
    ASSERT_NE(thirdPad, nullptr) << SDL_GetError();
    ASSERT_NE(PadSlot[0].controller, nullptr);
    ASSERT_NE(PadSlot[1].controller, nullptr);
    const uint16_t none = 0xFFFF;
    // The game's masks: bit 0 L2, 1 R2, 2 L1, 3 R1, 4 TRIANGLE, 5 CIRCLE,
    // 6 CROSS, 7 SQUARE, 8 SELECT, 11 START, 12 UP, 13 RIGHT, 14 DOWN.
    const TapCase cases[] = {
        {"S key", [](SDL_Joystick*, SDL_Joystick*) { TapKey(SDL_SCANCODE_S); }, Pressed({PAD_DOWN}), none, 0x4000},
        {"Up key", [](SDL_Joystick*, SDL_Joystick*) { TapKey(SDL_SCANCODE_UP); }, Pressed({PAD_UP}), none, 0x1000},
        {"Return", [](SDL_Joystick*, SDL_Joystick*) { TapKey(SDL_SCANCODE_RETURN); }, Pressed({PAD_START}), none,
         0x0800},
        {"space", [](SDL_Joystick*, SDL_Joystick*) { TapKey(SDL_SCANCODE_SPACE); }, Pressed({PAD_CIRCLE}), none,
         0x0020},
        {"a key of no button", [](SDL_Joystick*, SDL_Joystick*) { TapKey(SDL_SCANCODE_Z); }, none, none, 0},
        {"two keys", [](SDL_Joystick*, SDL_Joystick*) {
             TapKey(SDL_SCANCODE_Q);
             TapKey(SDL_SCANCODE_TAB);
         }, Pressed({PAD_TRIANGLE, PAD_SELECT}), none, 0x0110},
        {"the same key twice", [](SDL_Joystick*, SDL_Joystick*) {
             TapKey(SDL_SCANCODE_W);
             TapKey(SDL_SCANCODE_W);
         }, Pressed({PAD_UP}), none, 0x1000},
        // Right Alt + Return is the full-screen switch: no START.
        {"Return under Right Alt", [](SDL_Joystick*, SDL_Joystick*) {
             PushKey(SDL_KEYDOWN, SDL_SCANCODE_RALT);
             TapKey(SDL_SCANCODE_RETURN);
             PushKey(SDL_KEYUP, SDL_SCANCODE_RALT);
         }, none, none, 0},
        {"left mouse", [](SDL_Joystick*, SDL_Joystick*) { TapMouse(SDL_BUTTON_LEFT); }, Pressed({PAD_CROSS}), none,
         0x0040},
        {"right mouse", [](SDL_Joystick*, SDL_Joystick*) { TapMouse(SDL_BUTTON_RIGHT); }, Pressed({PAD_SQUARE}),
         none, 0x0080},
        {"middle mouse", [](SDL_Joystick*, SDL_Joystick*) { TapMouse(SDL_BUTTON_MIDDLE); }, none, none, 0},
        {"controller cross", [](SDL_Joystick* j, SDL_Joystick*) { FlickButton(j, SDL_CONTROLLER_BUTTON_A); },
         Pressed({PAD_CROSS}), none, 0x0040},
        {"controller start", [](SDL_Joystick* j, SDL_Joystick*) { FlickButton(j, SDL_CONTROLLER_BUTTON_START); },
         Pressed({PAD_START}), none, 0x0800},
        {"controller d-pad", [](SDL_Joystick* j, SDL_Joystick*) { FlickButton(j, SDL_CONTROLLER_BUTTON_DPAD_RIGHT); },
         Pressed({PAD_RIGHT}), none, 0x2000},
        {"controller select", [](SDL_Joystick* j, SDL_Joystick*) { FlickButton(j, SDL_CONTROLLER_BUTTON_BACK); },
         Pressed({PAD_SELECT}), none, 0x0100},
        // A button of no console button (the guide button).
        {"controller guide", [](SDL_Joystick* j, SDL_Joystick*) { FlickButton(j, SDL_CONTROLLER_BUTTON_GUIDE); },
         none, none, 0},
        // Axes bound to buttons press past half way: SDL scales a raw
        // trigger of -32768..32767 to 0..32767 (raw 3 reads 16385, raw 2
        // 16384).
        {"trigger past half way", [](SDL_Joystick* j, SDL_Joystick*) {
             FlickAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 3, -32768);
         }, Pressed({PAD_L2}), none, 0x0001},
        {"trigger half way", [](SDL_Joystick* j, SDL_Joystick*) {
             FlickAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 2, -32768);
         }, none, none, 0},
        {"left stick up", [](SDL_Joystick* j, SDL_Joystick*) {
             FlickAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768, 0);
         }, Pressed({PAD_UP}), none, 0x1000},
        {"left stick down half way", [](SDL_Joystick* j, SDL_Joystick*) {
             FlickAxis(j, SDL_CONTROLLER_AXIS_LEFTY, 16384, 0);
         }, none, none, 0},
        {"right stick left", [](SDL_Joystick* j, SDL_Joystick*) {
             FlickAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, -16385, 0);
         }, Pressed({PAD_L1}), none, 0x0004},
        // Port 2's controller presses port 2 only.
        {"port 2 cross", [](SDL_Joystick*, SDL_Joystick* j) { FlickButton(j, SDL_CONTROLLER_BUTTON_A); }, none,
         Pressed({PAD_CROSS}), 0},
        {"port 2 stick right", [](SDL_Joystick*, SDL_Joystick* j) {
             FlickAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 32767, 0);
         }, none, Pressed({PAD_RIGHT}), 0},
        // The third controller has no port: it presses nothing.
        {"third controller", [&third](SDL_Joystick*, SDL_Joystick*) { FlickButton(third, SDL_CONTROLLER_BUTTON_A); },
         none, none, 0},
    };
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.tap(first, second);
        Call(ReadPadButtons);
        EXPECT_EQ(Result(), c.mask);
        EXPECT_EQ(Word(PadBuffer1), c.port1);
        EXPECT_EQ(Word(PadBuffer2), c.port2);
        // Once: the next read goes by the devices again.
        Call(ReadPadButtons);
        EXPECT_EQ(Result(), 0u);
        EXPECT_EQ(Word(PadBuffer1), none);
        EXPECT_EQ(Word(PadBuffer2), none);
    }
    SDL_GameControllerClose(thirdPad);
}

// The bindings the player chose are the ones a tap follows.
TEST_F(PadTest, ATapFollowsTheChosenBindings) {
    SDL_Joystick* j = Plug();
    ZerI_Settings.keys[PAD_CROSS][0] = SDL_SCANCODE_K;
    ZerI_Settings.keys[PAD_UP][0] = SDL_SCANCODE_UNKNOWN;  // W no longer walks
    ZerI_Settings.mouseButtons[0] = -1;
    ZerI_Settings.mouseButtons[1] = PAD_SELECT;
    ZerI_Settings.buttons[PAD_CIRCLE] = SDL_CONTROLLER_BUTTON_A;
    ZerI_Settings.buttons[PAD_CROSS] = PAD_BIND_NONE;
    ZerI_Settings.buttons[PAD_R2] = PAD_BIND_INVERT | (PAD_BIND_AXIS + SDL_CONTROLLER_AXIS_LEFTX);
    struct Row {
        const char* name;
        std::function<void()> tap;
        uint16_t word;
    };
    const Row rows[] = {
        {"K", [] { TapKey(SDL_SCANCODE_K); }, Pressed({PAD_CROSS})},
        {"W", [] { TapKey(SDL_SCANCODE_W); }, 0xFFFF},
        {"left mouse", [] { TapMouse(SDL_BUTTON_LEFT); }, 0xFFFF},
        {"right mouse", [] { TapMouse(SDL_BUTTON_RIGHT); }, Pressed({PAD_SELECT})},
        {"controller A", [j] { FlickButton(j, SDL_CONTROLLER_BUTTON_A); }, Pressed({PAD_CIRCLE})},
        // Left X inverted for R2, beside the d-pad's left of the second
        // bindings: a push to the left presses both.
        {"left stick left", [j] { FlickAxis(j, SDL_CONTROLLER_AXIS_LEFTX, -32768, 0); }, Pressed({PAD_R2, PAD_LEFT})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.tap();
        Update();
        EXPECT_EQ(Word(PadBuffer1), r.word);
        Update();
        EXPECT_EQ(Word(PadBuffer1), 0xFFFF);
    }
}

// A press still held reads as held at every read, a tap beside it adds to
// it once; while Right Alt is held the ports keep their values and a tap
// made before waits for the first read after.
TEST_F(PadTest, HeldPressesReadAsBeforeBesideATap) {
    SDL_Joystick* j = Plug();
    g_keys[SDL_SCANCODE_W] = 1;
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_W);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
    TapKey(SDL_SCANCODE_S);
    Update();
    EXPECT_EQ(Word(PadBuffer1), Pressed({PAD_UP, PAD_CIRCLE, PAD_DOWN}));
    for (int i = 0; i < 3; ++i) {
        Update();
        EXPECT_EQ(Word(PadBuffer1), Pressed({PAD_UP, PAD_CIRCLE})) << i;
    }
    g_keys[SDL_SCANCODE_W] = 0;
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 0);
    Update();
    EXPECT_EQ(Word(PadBuffer1), 0xFFFF);

    TapKey(SDL_SCANCODE_SPACE);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RALT);
    Update();
    EXPECT_EQ(Word(PadBuffer1), 0xFFFF) << "the last values, under Right Alt";
    PushKey(SDL_KEYUP, SDL_SCANCODE_RALT);
    Update();
    EXPECT_EQ(Word(PadBuffer1), Pressed({PAD_CIRCLE}));
    Update();
    EXPECT_EQ(Word(PadBuffer1), 0xFFFF);
}

// The display refresh fills the ports between two of the game's reads: a
// tap it pumps waits for the game's read; the two updates of a wait for no
// button see it held, then let go.
TEST_F(PadTest, TheDisplayRefreshLeavesATapForTheGamesRead) {
    TapKey(SDL_SCANCODE_RETURN);
    ZerI_Pad_Refresh();
    ZerI_Pad_Refresh();
    Call(ReadPadButtons);
    EXPECT_EQ(Result(), 0x0800u);
    ZerI_Pad_Refresh();
    EXPECT_EQ(Word(PadBuffer1), 0xFFFF);
    Call(ReadPadButtons);
    EXPECT_EQ(Result(), 0u);
}

// A tap pumped but not read yet goes with its controller when that is
// unplugged, and with every device at the shutdown.
TEST_F(PadTest, ATapWaitingGoesWithItsControllerAndAtTheShutdown) {
    SDL_Joystick* first = Plug();
    SDL_Joystick* second = Plug();
    FlickButton(second, SDL_CONTROLLER_BUTTON_A);
    ZerI_Pad_Refresh();
    ASSERT_EQ(Word(PadBuffer2), Pressed({PAD_CROSS}));
    SDL_JoystickClose(second);
    SDL_JoystickDetachVirtual(1);
    ZerI_Sys_PumpEvents();
    EXPECT_EQ(PadSlot[1].controller, nullptr);
    EXPECT_NE(PadSlot[0].controller, nullptr);
    second = Plug();
    ASSERT_NE(PadSlot[1].controller, nullptr);
    Update();
    EXPECT_EQ(Word(PadBuffer2), 0xFFFF);

    TapKey(SDL_SCANCODE_RETURN);
    FlickButton(first, SDL_CONTROLLER_BUTTON_B);
    FlickButton(second, SDL_CONTROLLER_BUTTON_Y);
    ZerI_Pad_Refresh();
    ASSERT_EQ(Word(PadBuffer1), Pressed({PAD_START, PAD_CIRCLE}));
    ASSERT_EQ(Word(PadBuffer2), Pressed({PAD_TRIANGLE}));
    ZerI_Pad_CloseAll();
    Update();
    EXPECT_EQ(Word(PadBuffer1), 0xFFFF);
    EXPECT_EQ(Word(PadBuffer2), 0xFFFF);
}

// Before the pad start-up no read looks: a tap then is not kept for later.
TEST_F(PadTest, ATapBeforeThePadStartUpIsNotKept) {
    PadsInitialised = 0;
    TapKey(SDL_SCANCODE_RETURN);
    Update();
    PadsInitialised = 1;
    Update();
    EXPECT_EQ(Word(PadBuffer1), 0xFFFF);
}

// ---- The mouse pointer -----------------------------------------------------

uint64_t g_nowMs = 0;
uint64_t ScriptedClock() { return g_nowMs; }

struct PointerTest : PadTest {
    void SetUp() override {
        PadTest::SetUp();
        // SDL's own pointer state; no window, so that no pointer of the
        // shared display enters one and moves it on its own.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_ShowCursor(SDL_ENABLE);
        g_nowMs = 1000;
        ZerI_Pad_SetClock(ScriptedClock);
    }
    void TearDown() override {
        ZerI_Pad_SetMouseCapture(false);
        PadTest::TearDown();
    }
    static void Move() {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = 3;
        SDL_PushEvent(&e);
    }
    static bool Shown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }
};

// The pointer hides once the mouse has rested a moment and while the mouse
// is captured, and shows again when the mouse moves or is let go. A row:
// the clock, what happens then (with the pads' reads blocked or not yet
// started), whether the pointer shows after the next pad read.
TEST_F(PointerTest, ThePointerHidesAtRestAndWhileCapturedAndShowsOnMotion) {
    enum What { NOTHING, MOVE, CAPTURE, RELEASE, F1_DOWN, F1_UP, START_UP };
    enum Reads { READ, RIGHT_ALT, NO_PADS };
    struct Row {
        uint64_t at;
        What what;
        Reads reads;
        bool shown;
    };
    const uint64_t T = POINTER_IDLE_MS;
    const Row rows[] = {
        {1000, NOTHING, READ, true},  // the start: shown for the moment
        {1000 + T - 1, NOTHING, READ, true},
        {1000 + T, NOTHING, READ, false},  // at rest
        {5000, NOTHING, READ, false},
        {5000, MOVE, READ, true},  // a motion shows it
        {5000 + T - 10, MOVE, READ, true},  // a later one starts the rest again
        {5000 + T, NOTHING, READ, true},
        {5000 + 2 * T - 11, NOTHING, READ, true},
        {5000 + 2 * T - 10, NOTHING, READ, false},
        {9000, MOVE, READ, true},
        {9001, CAPTURE, READ, false},  // the game's capture hides it at once
        {9002, MOVE, READ, false},     // mouse look moves it: still hidden
        {9003 + T, NOTHING, READ, false},
        {20000, RELEASE, READ, true},  // let go: shown where it is
        {20000 + T, NOTHING, READ, false},
        {30000, F1_DOWN, READ, false},  // F1 captures
        {30001, F1_UP, READ, false},
        {30002, MOVE, READ, false},
        {30003, F1_DOWN, READ, true},  // F1 again lets go
        {30004, F1_UP, READ, true},
        {30003 + T, NOTHING, READ, false},
        // No buttons read: the pointer follows the mouse all the same.
        {40000, MOVE, RIGHT_ALT, true},
        {40000 + T, NOTHING, RIGHT_ALT, false},
        {50000, MOVE, NO_PADS, true},
        {50000 + T, NOTHING, NO_PADS, false},
        {60000, START_UP, READ, true},  // the pad system's start: shown for the moment
        {60000 + T, NOTHING, READ, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "at " << r.at << " doing " << r.what << " reads " << r.reads);
        g_nowMs = r.at;
        RightAltHeld = r.reads == RIGHT_ALT;
        PadsInitialised = r.reads == NO_PADS ? 0 : 1;
        switch (r.what) {
            case MOVE: Move(); break;
            case CAPTURE:
                ZerI_Pad_SetMouseCapture(true);
                EXPECT_EQ(Shown(), r.shown) << "at once";
                break;
            case RELEASE:
                ZerI_Pad_SetMouseCapture(false);
                EXPECT_EQ(Shown(), r.shown) << "at once";
                break;
            case START_UP: ZerI_Pad_InitSystem(); break;
            case F1_DOWN: g_keys[SDL_SCANCODE_F1] = 1; break;
            case F1_UP: g_keys[SDL_SCANCODE_F1] = 0; break;
            case NOTHING: break;
        }
        StartCapture();
        Update();
        EndCapture();
        EXPECT_EQ(Shown(), r.shown);
    }
}

}  // namespace
