// The player's world in RAM of our own, for the tests of the movement
// routines: the demo executable's data (math and library routine tables),
// the program's routines with the default map hook table, map 0's grid and
// collision shapes with the demo course, the demo's button assignments, and
// recording stand-ins for the routines the tests answer themselves. A call
// through an address of 0 fails the test.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "core/cpu_state.h"
#include "game/player/player_record.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_player.h"

// One call of a routine the tests answer: its address and a0-a3.
struct PlayerCall {
    uint32_t address;
    uint32_t a[4];
};

struct PlayerWorld : GuestFixture {
    void SetUp() override;
    void TearDown() override;

    // Every call of the stand-ins, in order.
    static std::vector<PlayerCall> calls;
    // The v0 a stand-in answers, by address (absent: 0, or -1 for the
    // enemy search).
    static std::map<uint32_t, uint32_t> answers;
    std::vector<PlayerCall> CallsTo(uint32_t address) const;

    // The player standing at (x, y, z) (y the feet) facing yaw, on the upper
    // layer, in movement state 0 and on the floor.
    void Place(int32_t x, int32_t y, int32_t z, int16_t yaw = 0);
    // The centre of a tile.
    static int32_t Centre(int tile) { return tile * 2048 + 1024; }
    // The floor y of a cell of the course under the player's body.
    int32_t FloorAt(int32_t x, int32_t y, int32_t z);

    int32_t X() const { return int32_t(R32(PLAYER_RECORD + PLAYER_X)); }
    int32_t Y() const { return int32_t(R32(PLAYER_RECORD + PLAYER_Y)); }
    int32_t Z() const { return int32_t(R32(PLAYER_RECORD + PLAYER_Z)); }
    int16_t S16At(uint32_t member) const { return int16_t(R16(PLAYER_RECORD + member)); }
    void SetS16(uint32_t member, int32_t v) { W16(PLAYER_RECORD + member, uint16_t(v)); }
    uint8_t U8At(uint32_t member) const { return R8(PLAYER_RECORD + member); }
    void SetU8(uint32_t member, uint32_t v) { W8(PLAYER_RECORD + member, uint8_t(v)); }

    // The held-buttons word, as the frame's pad read leaves it.
    void Hold(uint16_t mask) { W16(PLAYER_RECORD + PLAYER_HELD, mask); }
    // The pad's button word for _ControllerInput's own read: the held mask
    // turned back into the port's active-low, byte-exchanged form.
    void PadHolds(uint16_t mask);
};

// Console addresses of the routines the player code calls by address.
constexpr uint32_t ADDR_PLAYER_TAKE_DAMAGE = 0x80026F34;
constexpr uint32_t ADDR_HANDLE_ACTION_BUTTONS = 0x8002B3B8;
constexpr uint32_t ADDR_UPDATE_GAME_TRIGGERS = 0x8002BAD0;
constexpr uint32_t ADDR_FINISH_DYING_ENEMIES = 0x8003B9A8;
