/*
 * Plays the pad for one frame at a time: the player's position, yaw and velocities are read from
 * RAM, turned into a distance and a signed turn, and answered with the buttons to hold. Steer and
 * Face keep nothing between calls, so a test calls them again each frame until they return true,
 * at which point they have let go of the pad.
 */
#include "tests/support/pad_steering.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/console_ram.h"
#include "game/player/player_record.h"
#include "platform/input/pad.h"
#include "tests/support/game_harness.h"

int32_t PlayerX(const uint8_t* ram) { return int32_t(Ram_Read32(ram, PLAYER_RECORD + PLAYER_X)); }
int32_t PlayerZ(const uint8_t* ram) { return int32_t(Ram_Read32(ram, PLAYER_RECORD + PLAYER_Z)); }
int16_t PlayerYaw(const uint8_t* ram) { return int16_t(Ram_Read16(ram, PLAYER_RECORD + PLAYER_YAW)); }

int32_t YawToward(int32_t dx, int32_t dz) {
    // Yaw 0 looks along +z and 4096 is a full circle: (-1, 0) gives 1024, while (1, 0) gives
    // -1024, which the mask wraps to 3072.
    const double a = std::atan2(-double(dx), double(dz)) * 4096.0 / (2 * M_PI);
    return int32_t(std::lround(a)) & 0xFFF;
}

// The mask wraps the difference: from 4000 to 100 is 2244 after it, so a turn of +196.
int32_t Turn(int32_t from, int32_t to) { return ((to - from + 2048) & 0xFFF) - 2048; }

bool Steer(GameHarness& g, int32_t gx, int32_t gz, int32_t near) {
    const int32_t dx = gx - PlayerX(g.ram), dz = gz - PlayerZ(g.ram);
    const double d = std::hypot(double(dx), double(dz));
    const int16_t forward = int16_t(Ram_Read16(g.ram, PLAYER_RECORD + PLAYER_FORWARD_VELOCITY));
    if (d <= near && forward == 0) {
        g.SetButtons({});
        return true;
    }
    const int32_t turn = Turn(PlayerYaw(g.ram), YawToward(dx, dz));
    std::vector<int> held;
    // Within 150 of the goal the bearing swings with each small step, so no turn is made there.
    if (std::abs(turn) > 96 && d > 150) held.push_back(turn > 0 ? PAD_LEFT : PAD_RIGHT);
    // A walk at 200 a frame coasts some 900 further once let go; short of
    // the goal at rest, a tap moves on by 75.
    if (std::abs(turn) < 400 && (d > near + 900 || (forward == 0 && d > near))) held.push_back(PAD_UP);
    switch (held.size()) {
        case 0: g.SetButtons({}); break;
        case 1: g.SetButtons({held[0]}); break;
        default: g.SetButtons({held[0], held[1]}); break;
    }
    return false;
}

bool Face(GameHarness& g, int32_t yaw) {
    const int32_t turn = Turn(PlayerYaw(g.ram), yaw);
    const int16_t v = int16_t(Ram_Read16(g.ram, PLAYER_RECORD + PLAYER_TURN_VELOCITY));
    if (std::abs(turn) <= 64 && v == 0) {
        g.SetButtons({});
        return true;
    }
    // The margin grows with the turn still running: at a velocity of 40 the button is let go from
    // 144 down.
    if (std::abs(turn) > 64 + std::abs(v) * 2) g.SetButtons({turn > 0 ? PAD_LEFT : PAD_RIGHT});
    else g.SetButtons({});
    return false;
}
