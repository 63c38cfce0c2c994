// The console pad and memory-card library over the platform's pads: the
// port start-up, the game's button mask, the card and sync stubs.
#include <SDL.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "console/system/pad_card.h"
#include "platform/input/pad.h"
#include "platform/system/zeri_system.h"
#include "tests/support/guest_fixture.h"

namespace {

// Indexed by scancode, with 1 for a held key. The pad code is given this array's address once in
// SetUp, and tests then change the contents in place.
uint8_t g_keys[SDL_NUM_SCANCODES];
uint32_t g_mouseButtons = 0;

uint32_t ScriptedMouse(int* dx, int* dy) {
    *dx = *dy = 0;
    return g_mouseButtons;
}

// The button word is stored low byte first in bytes 2 and 3 of a pad buffer.
uint16_t Word(const uint8_t* buf) { return uint16_t(buf[2] | (buf[3] << 8)); }
// Builds a raw button word, where a pressed button is a 0 bit: Pressed({3}) gives 0xFFF7, and an
// empty list gives 0xFFFF.
uint16_t Pressed(std::initializer_list<int> bits) {
    uint16_t w = 0xFFFF;
    for (int b : bits) w = uint16_t(w & ~(1u << b));
    return w;
}

struct PadCardTest : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        ZerI_Settings_SetDefaults();
        std::memset(g_keys, 0, sizeof g_keys);
        ZerI_Pad_SetKeyboardState(g_keys);
        ZerI_Pad_SetMouseReader(ScriptedMouse);
        g_mouseButtons = 0;
        g_ZerI_Memory = ConsoleRAM;
        RightAltHeld = false;
        std::memset(PadBuffer1, 0xFF, sizeof PadBuffer1);
        std::memset(PadBuffer2, 0xFF, sizeof PadBuffer2);
        // The slots are emptied before InitPadBuffers runs, so no device or buffer pointer from an
        // earlier test carries over.
        for (PadSlotRecord& s : PadSlot) s = PadSlotRecord{-1, nullptr, nullptr, 0, -1};
        Call(InitPadBuffers);
    }
    void TearDown() override {
        // The pads are closed while SDL is still running, since SDL_Quit shuts down the controller
        // subsystem their handles belong to.
        ZerI_Pad_CloseAll();
        ZerI_Pad_SetKeyboardState(nullptr);
        ZerI_Pad_SetMouseReader(nullptr);
        PadsInitialised = 0;
        VSyncHook = nullptr;
        SDL_Quit();
        GuestFixture::TearDown();
    }
};

TEST_F(PadCardTest, InitPadPortsPointsTheSlotsAndDropsTheCallback) {
    PadBuffer1[1] = 0xFF;
    PadBuffer2[1] = 0x12;
    // The buffers are swapped on purpose, so the later checks can pass only if the call points
    // each slot back at its own buffer.
    PadSlot[0].buffer = PadBuffer2;
    PadSlot[1].buffer = PadBuffer1;
    static int calls;
    calls = 0;
    // The plus sign turns the lambda into a plain function pointer, which the hook needs. That
    // rules out captures, so the counter is static.
    VSyncHook = +[] { ++calls; };
    Args(2);
    Call(InitPadPorts);
    EXPECT_NE(Result(), 0u);  // a hook was installed
    EXPECT_EQ(VSyncHook.load(), nullptr);
    EXPECT_EQ(cpu[A0], 0u);
    EXPECT_EQ(R32(PAD_PORT_MODE_WORD), 2u);
    EXPECT_EQ(R32(PAD_STATE_WORD), 0xFFFFFFFFu);
    EXPECT_EQ(PadSlot[0].buffer, PadBuffer1);
    EXPECT_EQ(PadSlot[1].buffer, PadBuffer2);
    EXPECT_EQ(PadSlot[0].deviceIndex, -1);
    EXPECT_EQ(PadBuffer1[1], PAD_TYPE_DIGITAL);
    // The ports differ in their fallback: an unknown type such as 0xFF becomes digital on the
    // first, while 0x12 on the second becomes none.
    EXPECT_EQ(PadBuffer2[1], PAD_TYPE_NONE);
    EXPECT_EQ(PadsInitialised, 1);
    Call(InitPadPorts);
    EXPECT_EQ(Result(), 0u);  // no hook this time
    // Analog and digital types survive.
    PadBuffer1[1] = PAD_TYPE_ANALOG;
    PadBuffer2[1] = PAD_TYPE_DIGITAL;
    Call(InitPadBuffers);
    EXPECT_EQ(PadBuffer1[1], PAD_TYPE_ANALOG);
    EXPECT_EQ(PadBuffer2[1], PAD_TYPE_DIGITAL);
    for (uint8_t* b : {PadBuffer1, PadBuffer2}) {
        EXPECT_EQ(Word(b), 0xFFFF);
        for (int i = 4; i < 8; ++i) EXPECT_EQ(b[i], 0x80);
    }
}

// The buffer start over buffers that hold other values: both button words
// 0xFFFF, analog bytes 4-7 (and no more) 0x80, both device indices -1.
TEST_F(PadCardTest, InitPadBuffersSetsEveryStartingValue) {
    std::memset(PadBuffer1, 0x11, sizeof PadBuffer1);
    std::memset(PadBuffer2, 0x22, sizeof PadBuffer2);
    PadBuffer1[1] = PAD_TYPE_DIGITAL;
    PadBuffer2[1] = PAD_TYPE_DIGITAL;
    PadSlot[0].deviceIndex = 3;
    PadSlot[1].deviceIndex = 4;
    Call(InitPadBuffers);
    EXPECT_EQ(PadSlot[0].deviceIndex, -1);
    EXPECT_EQ(PadSlot[1].deviceIndex, -1);
    for (uint8_t* b : {PadBuffer1, PadBuffer2}) {
        EXPECT_EQ(Word(b), 0xFFFF);
        for (int i = 4; i < 8; ++i) EXPECT_EQ(b[i], 0x80) << i;
        // Byte 8 must still hold its buffer's own fill value, 0x11 or 0x22, which shows that the
        // writing stops after byte 7.
        EXPECT_EQ(b[8], b == PadBuffer1 ? 0x11 : 0x22) << "byte 8 is not an analog byte";
    }
}

TEST_F(PadCardTest, ReadPadButtonsGivesTheGameMask) {
    struct {
        int scancode;
        uint32_t mask;
    } rows[] = {
        {SDL_SCANCODE_UNKNOWN, 0}, {SDL_SCANCODE_RETURN, 0x0800}, {SDL_SCANCODE_TAB, 0x0100},
        {SDL_SCANCODE_W, 0x1000}, {SDL_SCANCODE_S, 0x4000}, {SDL_SCANCODE_A, 0x0004},
        {SDL_SCANCODE_D, 0x0008}, {SDL_SCANCODE_SPACE, 0x0020}, {SDL_SCANCODE_Q, 0x0010},
    };
    for (auto& r : rows) {
        // Keys are released before each row, so the expected mask comes from one key and not from
        // the rows before it.
        std::memset(g_keys, 0, sizeof g_keys);
        // SDL_SCANCODE_UNKNOWN is 0, so the first row presses nothing and checks that idle input
        // gives an empty mask.
        if (r.scancode) g_keys[r.scancode] = 1;
        Call(ReadPadButtons);
        EXPECT_EQ(Result(), r.mask) << "scancode " << r.scancode;
    }
    g_mouseButtons = SDL_BUTTON(SDL_BUTTON_LEFT);
    // The last row left Q held, which would add 0x0010 to the mouse button's 0x0040.
    std::memset(g_keys, 0, sizeof g_keys);
    Call(ReadPadButtons);
    EXPECT_EQ(Result(), 0x0040u);  // CROSS
    // The input word has 0 for a pressed button, while the game mask has 1, so 0xFFFF with nothing
    // pressed turns into 0.
    EXPECT_EQ(Pad_ButtonMask(0xFFFF), 0);
    EXPECT_EQ(Pad_ButtonMask(Pressed({PAD_START})), 0x0800);
    EXPECT_EQ(Pad_ButtonMask(Pressed({PAD_L2})), 0x0001);
    EXPECT_EQ(Pad_ButtonMask(Pressed({PAD_LEFT})), 0x8000);
}

TEST_F(PadCardTest, CardAndVsyncStubsTraceAndSucceed) {
    // A nonzero start value makes the later 0 prove that the stub sets its result.
    cpu[V0] = 7;
    EXPECT_EQ(CallCapture(PadChkVsync_0), "PadChkVsync_0\n");
    EXPECT_EQ(Result(), 0u);
    cpu[V0] = 7;
    EXPECT_EQ(CallCapture(StartCARD), "StartCARD\n");
    EXPECT_EQ(Result(), 0u);
    // InitCARD is a B(4Ah) call: the trace, then the BIOS vector with the
    // function number in t1.
    cpu[T1] = 0;
    // Here success is 1, so the register starts at 0 instead. Clearing t1 likewise shows that the
    // function number was loaded by the call.
    cpu[V0] = 0;
    std::string out = CallCapture(InitCARD);
    EXPECT_EQ(out.rfind("\nInitCARD\n", 0), 0u) << out;
    EXPECT_EQ(Result(), 1u) << "the card start answers success";
    EXPECT_EQ(cpu[T1], 0x4Au);
    EXPECT_EQ(cpu[T2], 0xB0u);
}

}  // namespace
