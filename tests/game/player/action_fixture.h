// The fixture of the action tests: the player's world (map 0's grid with the
// course, the demo's buttons and stand-ins of player_world.h), every object
// free, a map hook table whose action hook records its probe point, and
// a recording stand-in for the one routine of another part not in the
// program yet (InteractWithObj); the map's item hook records item use's
// last call. The frames are the real
// ones; the pacing's tick at each frame's end records the frame and runs the
// test's pad script, so a close-up's buttons can change while it runs. The
// HUD's message queue starts empty and is read back by HudMessages().
#pragma once
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "console/system/vsync.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/function_map.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/objects/world_object.h"
#include "game/player/controller.h"
#include "game/render/hud.h"
#include "game/render/map_lighting.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "tests/game/player/player_world.h"

// The action hook's stand-in is recorded under this address.
constexpr uint32_t ADDR_ON_ACTION_BUTTON = 0x80100100;
// The item hook (OnUseItem), which item use calls last with its arguments.
constexpr uint32_t ADDR_ON_USE_ITEM = 0x80100300;

struct ActionFixture : PlayerWorld {
    static constexpr uint32_t HOOK_TABLE = 0x80100000;
    // Per frame drawn, as it ends: the flash count and accumulators, the HUD
    // switches, the keep-frame request and the drawn pitch.
    struct DrawnFrame {
        uint8_t flashCount;
        int16_t flash[3];
        uint8_t hudBars, hudCompass;
        bool keep;
        uint16_t pitch;
    };
    static inline std::vector<DrawnFrame> drawn;
    // Runs at each drawn frame's end, before its record, with its number
    // (from 1).
    static inline std::function<void(uint32_t frame)> frameScript;
    // The probe point the action hook received.
    static inline std::vector<int32_t> probe;

    template <uint32_t Address>
    static void Record(uint8_t*, CpuState& cpu) {
        calls.push_back({Address, {cpu[A0], cpu[A1], cpu[A2], cpu[A3]}});
        auto it = answers.find(Address);
        cpu[V0] = it != answers.end() ? it->second : 0;
    }
    static void FrameTick();
    static void WaitSleep(uint32_t ms);
    static inline uint64_t clock = 0;
    // A wait that polls the pad between sleeps (a still screen's wait for a
    // button) and was never given its press fails the test after this many
    // polls, and the pad then flips between every button and none so that
    // the wait ends whatever it waits for.
    static constexpr uint32_t WAIT_SLEEP_BOUND = 2000;
    static inline uint32_t sleeps = 0;
    // The same for a loop of frames that waits for a press (the close-up's
    // spin): past this many frames in one test the test fails and the pad
    // flips.
    static constexpr uint32_t FRAME_BOUND = 3000;
    static void ActionHookStandIn(uint8_t* ram, CpuState& cpu);

    void SetUp() override {
        PlayerWorld::SetUp();
        drawn.clear();
        probe.clear();
        frameScript = {};
        // The pacing's clock a whole frame on at every look, so no frame
        // sleeps; the tick wait records the frame.
        VSync_SetTiming({[] { return clock += 50000000ull; }, WaitSleep, FrameTick});
        sleeps = 0;
        ClearHud();
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
            W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
            W8(WorldObjectAddr(i) + OBJECT_CLASS, OBJECT_CLASS_NONE);
        }
        for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) W32(HOOK_TABLE + 4 * k, 0x80100200);
        W32(HOOK_TABLE + MAP_HOOK_ON_ACTION_BUTTON, ADDR_ON_ACTION_BUTTON);
        W32(HOOK_TABLE + MAP_HOOK_ON_USE_ITEM, ADDR_ON_USE_ITEM);
        W32(MAP_HOOK_TABLE_PTR, HOOK_TABLE);
        Core_MapFunction(ADDR_ON_ACTION_BUTTON, ActionHookStandIn);
        Core_MapFunction(0x80100200, Record<0x80100200>);
        Core_MapFunction(ADDR_ON_USE_ITEM, Record<ADDR_ON_USE_ITEM>);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        W8(PLAYER_RECORD + PLAYER_SPELL_FIRING, PLAYER_NONE);
        W8(PLAYER_RECORD + PLAYER_QUICK_SPELL, PLAYER_NONE);
        W8(PLAYER_RECORD + PLAYER_QUICK_ITEM, PLAYER_NONE);
    }
    void TearDown() override {
        frameScript = {};
        VSync_UseHostTiming();
        PlayerWorld::TearDown();
    }

    // The HUD's message queue emptied: PostHudMessage fills it from entry 0.
    void ClearHud() {
        Ram_Fill(ram, HUD_MESSAGE_IDS, HUD_MESSAGE_NONE, HUD_MESSAGE_SLOTS);
        Ram_Fill(ram, HUD_MESSAGE_VALUES, 0, 2 * HUD_MESSAGE_SLOTS);
        Ram_Write8(ram, HUD_MESSAGE_READ, 0);
        Ram_Write8(ram, HUD_MESSAGE_WRITE, 0);
        Ram_Write8(ram, HUD_MESSAGE_STATE, HUD_MSG_IDLE);
    }
    // The messages queued since (id and value, in order; the queue keeps
    // eight).
    struct HudMessage {
        uint32_t id, value;
        bool operator==(const HudMessage&) const = default;
    };
    std::vector<HudMessage> HudMessages() const {
        std::vector<HudMessage> out;
        for (uint32_t i = 0; i < HUD_MESSAGE_SLOTS; ++i) {
            const uint8_t id = R8(HUD_MESSAGE_IDS + i);
            if (id != HUD_MESSAGE_NONE) out.push_back({id, R16(HUD_MESSAGE_VALUES + 2 * i)});
        }
        return out;
    }
    std::vector<uint32_t> HudIds() const {
        std::vector<uint32_t> ids;
        for (const HudMessage& m : HudMessages()) ids.push_back(m.id);
        return ids;
    }

    uint32_t V(HostFunction fn, std::initializer_list<uint32_t> args) { return Core_Call(ram, cpu, fn, args); }
    // Held buttons now and the frame before, as the controller leaves them.
    void Buttons(uint16_t now, uint16_t before) {
        W16(PLAYER_RECORD + PLAYER_HELD, now);
        W16(PLAYER_RECORD + PLAYER_HELD_BEFORE, before);
    }
};

inline void ActionFixture::FrameTick() {
    uint8_t* ram = ConsoleRAM;
    if (frameScript) frameScript(uint32_t(drawn.size()) + 1);
    if (drawn.size() + 1 >= FRAME_BOUND) {
        if (drawn.size() + 1 == FRAME_BOUND) ADD_FAILURE() << "more than " << FRAME_BOUND << " frames";
        const uint8_t word = (drawn.size() & 1) ? 0x00 : 0xFF;
        PadBuffer1[2] = word;
        PadBuffer1[3] = word;
    }
    DrawnFrame f{};
    f.flashCount = Ram_Read8(ram, SCREEN_FLASH_COUNT);
    for (uint32_t k = 0; k < 3; ++k) f.flash[k] = int16_t(Ram_Read16(ram, SCREEN_FLASH_ACCUMULATORS + 2 * k));
    f.hudBars = Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_HUD_BARS);
    f.hudCompass = Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_HUD_COMPASS);
    f.keep = FrameSaveRequest;
    f.pitch = Ram_Read16(ram, PLAYER_RECORD + PLAYER_DRAWN_ANGLES);
    drawn.push_back(f);
}

inline void ActionFixture::WaitSleep(uint32_t) {
    if (++sleeps < WAIT_SLEEP_BOUND) return;
    if (sleeps == WAIT_SLEEP_BOUND) ADD_FAILURE() << "a wait for the pad ran " << WAIT_SLEEP_BOUND << " polls";
    const uint8_t word = (sleeps & 1) ? 0x00 : 0xFF;  // active low: 0 is every button
    PadBuffer1[2] = word;
    PadBuffer1[3] = word;
}

inline void ActionFixture::ActionHookStandIn(uint8_t* ram, CpuState& cpu) {
    calls.push_back({ADDR_ON_ACTION_BUTTON, {cpu[A0], cpu[A1], 0, 0}});
    probe = {int32_t(Ram_Read32(ram, cpu[A0])), int32_t(Ram_Read32(ram, cpu[A0] + 4)),
             int32_t(Ram_Read32(ram, cpu[A0] + 8))};
}
