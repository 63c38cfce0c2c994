#include "tests/game/player/player_world.h"

#include "console/system/pad_card.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "platform/input/pad.h"
#include "tests/support/program_ram.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/map_grid_writer.h"

std::vector<PlayerCall> PlayerWorld::calls;
std::map<uint32_t, uint32_t> PlayerWorld::answers;

namespace {

// The executable's default hook: a routine answering 0.
constexpr uint32_t DEFAULT_MAP_HOOK = 0x800182A0;

template <uint32_t Address>
void StandIn(uint8_t*, CpuState& cpu) {
    PlayerWorld::calls.push_back({Address, {cpu[A0], cpu[A1], cpu[A2], cpu[A3]}});
    auto it = PlayerWorld::answers.find(Address);
    cpu[V0] = it != PlayerWorld::answers.end() ? it->second : 0u;
}

}  // namespace

void PlayerWorld::SetUp() {
    GuestFixture::SetUp();
    calls.clear();
    answers.clear();
    // The executable's data as the demo disc's GAME.EXE brings it (the math
    // tables, the GPU and interrupt libraries' routine tables), the routines
    // of the program under their console addresses, and the map hook table
    // the game points at while no map module is in: every hook answering 0.
    LoadDemoExeData(ram);
    MapProgramRoutines();
    for (uint32_t k = 0; k < MAP_HOOK_TABLE_WORDS; ++k) W32(DEFAULT_MAP_HOOK_TABLE + 4 * k, DEFAULT_MAP_HOOK);
    W32(MAP_HOOK_TABLE_PTR, DEFAULT_MAP_HOOK_TABLE);
    const std::vector<uint8_t> grid = tools::BuildMapGrid(tools::DemoMap0Grid());
    Ram_CopyIn(ram, MAP_GRID, grid.data(), grid.size());
    const std::vector<uint8_t> shapes = tools::DemoCollisionTable();
    Ram_CopyIn(ram, COLLISION_PROGRAM, shapes.data(), shapes.size());
    const std::vector<uint16_t> buttons = tools::DemoButtonConfigWords();
    for (size_t i = 0; i < buttons.size(); ++i) W32(tools::DEMO_BUTTON_CONFIG_ADDRESS + 4 * uint32_t(i), buttons[i]);
    Core_MapFunction(ADDR_PLAYER_TAKE_DAMAGE, StandIn<ADDR_PLAYER_TAKE_DAMAGE>);
    Core_MapFunction(ADDR_HANDLE_ACTION_BUTTONS, StandIn<ADDR_HANDLE_ACTION_BUTTONS>);
    Core_MapFunction(ADDR_UPDATE_GAME_TRIGGERS, StandIn<ADDR_UPDATE_GAME_TRIGGERS>);
    Core_MapFunction(ADDR_FINISH_DYING_ENEMIES, StandIn<ADDR_FINISH_DYING_ENEMIES>);
    // No pads: the pad update leaves the buffers as the tests set them.
    PadsInitialised = 0;
    PadHolds(0);
    W8(PLAYER_RECORD + PLAYER_OPTION_VIEW_BOB, 1);
    W8(PLAYER_RECORD + PLAYER_WEAPON, PLAYER_NONE);
    for (uint32_t b = 0; b < PLAYER_EQUIPMENT_COUNT; ++b) W8(PLAYER_RECORD + PLAYER_EQUIPMENT + b, PLAYER_NONE);
    W16(PLAYER_RECORD + PLAYER_MAX_HP, 100);
    W16(PLAYER_RECORD + PLAYER_HP, 100);
    W32(PLAYER_RECORD + PLAYER_WALK_SPEED, 200);
    W32(PLAYER_RECORD + PLAYER_TURN_RATE, 35);
}

void PlayerWorld::TearDown() {
    Core_ClearFunctionMap();
    GuestFixture::TearDown();
}

std::vector<PlayerCall> PlayerWorld::CallsTo(uint32_t address) const {
    std::vector<PlayerCall> out;
    for (const PlayerCall& c : calls)
        if (c.address == address) out.push_back(c);
    return out;
}

void PlayerWorld::Place(int32_t x, int32_t y, int32_t z, int16_t yaw) {
    W32(PLAYER_RECORD + PLAYER_X, uint32_t(x));
    W32(PLAYER_RECORD + PLAYER_Y, uint32_t(y));
    W32(PLAYER_RECORD + PLAYER_Z, uint32_t(z));
    W16(PLAYER_RECORD + PLAYER_YAW, uint16_t(yaw));
    W16(PLAYER_RECORD + PLAYER_LAYER_OFFSET, 5);
    W8(PLAYER_RECORD + PLAYER_MOVE_STATE, 0);
    W8(PLAYER_RECORD + PLAYER_VERTICAL_STATE, 0);
    W16(PLAYER_RECORD + PLAYER_VERTICAL_SPEED, 0);
}

int32_t PlayerWorld::FloorAt(int32_t x, int32_t y, int32_t z) {
    return int32_t(Core_Call(ram, cpu, MapCollide, {uint32_t(x), uint32_t(y), uint32_t(z), 800, 1700}));
}

void PlayerWorld::PadHolds(uint16_t mask) {
    // Pad_ButtonMask inverted: the complement with its two bytes exchanged.
    const uint16_t word = uint16_t(~((mask << 8) | (mask >> 8)));
    PadBuffer1[2] = uint8_t(word);
    PadBuffer1[3] = uint8_t(word >> 8);
    EXPECT_EQ(Pad_ButtonMask(word), mask);
}
