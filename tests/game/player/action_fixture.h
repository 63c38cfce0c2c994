// The fixture of the action tests: the player's world (map 0's grid with the
// course, the demo's buttons and stand-ins of player_world.h), every object
// free, a map hook table whose action hook records its probe point, and
// recording stand-ins for the routines of other parts that the buttons, the
// action button and the close-up call by address. The frame stand-in
// (RenderGameFrame) counts the frames and runs the test's pad script, so a
// close-up's buttons can change while it runs.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/call.h"
#include "core/function_map.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "game/objects/world_object.h"
#include "game/player/controller.h"
#include "game/render/map_lighting.h"
#include "platform/render/frame.h"
#include "tests/game/player/player_world.h"

constexpr uint32_t ADDR_RENDER_GAME_FRAME = 0x800360A0;
constexpr uint32_t ADDR_IN_GAME_MENU = 0x800196F4;
constexpr uint32_t ADDR_TRY_CAST_MAGIC = 0x80029C4C;
constexpr uint32_t ADDR_START_WEAPON_SWING = 0x800281CC;
constexpr uint32_t ADDR_APPLY_CONSUMABLE = 0x8001A0BC;
constexpr uint32_t ADDR_USE_ITEMS = 0x80049108;
constexpr uint32_t ADDR_GAUGE_REFILL_RATE = 0x800262C0;
constexpr uint32_t ADDR_SHOW_STILL_SCREEN = 0x800378A0;
constexpr uint32_t ADDR_SAVE_GAME_SCREEN = 0x8001D770;
// The action hook's stand-in is recorded under this address.
constexpr uint32_t ADDR_ON_ACTION_BUTTON = 0x80100100;

struct ActionFixture : PlayerWorld {
    static constexpr uint32_t HOOK_TABLE = 0x80100000;
    // Per frame drawn: the frame's number (from 1), the flash count and
    // accumulators, the HUD switches and the keep-frame request.
    struct DrawnFrame {
        uint8_t flashCount;
        int16_t flash[3];
        uint8_t hudBars, hudCompass;
        bool keep;
        uint16_t pitch;
    };
    static inline std::vector<DrawnFrame> drawn;
    // Runs before each drawn frame's record with its number (from 1).
    static inline std::function<void(uint32_t frame)> frameScript;
    // The probe point the action hook received.
    static inline std::vector<int32_t> probe;

    template <uint32_t Address>
    static void Record(uint8_t*, CpuState& cpu) {
        calls.push_back({Address, {cpu[A0], cpu[A1], cpu[A2], cpu[A3]}});
        auto it = answers.find(Address);
        cpu[V0] = it != answers.end() ? it->second : 0;
    }
    static void FrameStandIn(uint8_t* ram, CpuState& cpu);
    static void ActionHookStandIn(uint8_t* ram, CpuState& cpu);

    void SetUp() override {
        PlayerWorld::SetUp();
        drawn.clear();
        probe.clear();
        frameScript = {};
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
            W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
            W8(WorldObjectAddr(i) + OBJECT_CLASS, OBJECT_CLASS_NONE);
        }
        for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) W32(HOOK_TABLE + 4 * k, 0x80100200);
        W32(HOOK_TABLE + MAP_HOOK_ON_ACTION_BUTTON, ADDR_ON_ACTION_BUTTON);
        W32(MAP_HOOK_TABLE_PTR, HOOK_TABLE);
        Core_MapFunction(ADDR_ON_ACTION_BUTTON, ActionHookStandIn);
        Core_MapFunction(0x80100200, Record<0x80100200>);
        Core_MapFunction(ADDR_RENDER_GAME_FRAME, FrameStandIn);
        Core_MapFunction(ADDR_IN_GAME_MENU, Record<ADDR_IN_GAME_MENU>);
        Core_MapFunction(ADDR_TRY_CAST_MAGIC, Record<ADDR_TRY_CAST_MAGIC>);
        Core_MapFunction(ADDR_START_WEAPON_SWING, Record<ADDR_START_WEAPON_SWING>);
        Core_MapFunction(ADDR_APPLY_CONSUMABLE, Record<ADDR_APPLY_CONSUMABLE>);
        Core_MapFunction(ADDR_USE_ITEMS, Record<ADDR_USE_ITEMS>);
        Core_MapFunction(ADDR_GAUGE_REFILL_RATE, Record<ADDR_GAUGE_REFILL_RATE>);
        Core_MapFunction(ADDR_SHOW_STILL_SCREEN, Record<ADDR_SHOW_STILL_SCREEN>);
        Core_MapFunction(ADDR_SAVE_GAME_SCREEN, Record<ADDR_SAVE_GAME_SCREEN>);
        answers[ADDR_IN_GAME_MENU] = uint32_t(-1);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        W8(PLAYER_RECORD + PLAYER_SPELL_FIRING, PLAYER_NONE);
        W8(PLAYER_RECORD + PLAYER_QUICK_SPELL, PLAYER_NONE);
        W8(PLAYER_RECORD + PLAYER_QUICK_ITEM, PLAYER_NONE);
    }
    void TearDown() override {
        frameScript = {};
        PlayerWorld::TearDown();
    }

    uint32_t V(HostFunction fn, std::initializer_list<uint32_t> args) { return Core_Call(ram, cpu, fn, args); }
    // Held buttons now and the frame before, as the controller leaves them.
    void Buttons(uint16_t now, uint16_t before) {
        W16(PLAYER_RECORD + PLAYER_HELD, now);
        W16(PLAYER_RECORD + PLAYER_HELD_BEFORE, before);
    }
};

inline void ActionFixture::FrameStandIn(uint8_t* ram, CpuState& cpu) {
    calls.push_back({ADDR_RENDER_GAME_FRAME, {cpu[A0], cpu[A1], 0, 0}});
    if (frameScript) frameScript(uint32_t(drawn.size()) + 1);
    DrawnFrame f{};
    f.flashCount = Ram_Read8(ram, SCREEN_FLASH_COUNT);
    for (uint32_t k = 0; k < 3; ++k) f.flash[k] = int16_t(Ram_Read16(ram, SCREEN_FLASH_ACCUMULATORS + 2 * k));
    f.hudBars = Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_HUD_BARS);
    f.hudCompass = Ram_Read8(ram, PLAYER_RECORD + PLAYER_OPTION_HUD_COMPASS);
    f.keep = FrameSaveRequest;
    f.pitch = Ram_Read16(ram, PLAYER_RECORD + PLAYER_DRAWN_ANGLES);
    drawn.push_back(f);
}

inline void ActionFixture::ActionHookStandIn(uint8_t* ram, CpuState& cpu) {
    calls.push_back({ADDR_ON_ACTION_BUTTON, {cpu[A0], cpu[A1], 0, 0}});
    probe = {int32_t(Ram_Read32(ram, cpu[A0])), int32_t(Ram_Read32(ram, cpu[A0] + 4)),
             int32_t(Ram_Read32(ram, cpu[A0] + 8))};
}
