// A player at the pad, frame by frame, for game tests that walk the player
// by the scripted pad alone: the pad chosen each frame from the player's
// position in RAM (closed loop, and as deterministic as the game).
#pragma once
#include <cstdint>

struct GameHarness;

// The player's position on the ground and its facing, from its record.
int32_t PlayerX(const uint8_t* ram);
int32_t PlayerZ(const uint8_t* ram);
int16_t PlayerYaw(const uint8_t* ram);
// The centre of a grid cell along either axis, in world units.
inline int32_t CellCentre(int cell) { return cell * 2048 + 1024; }

// The facing of a walk toward (dx, dz): forward is (-sin yaw, cos yaw).
int32_t YawToward(int32_t dx, int32_t dz);
// The shorter turn from one yaw to another, -2048 to 2047.
int32_t Turn(int32_t from, int32_t to);

// Turns toward the goal (letting go of the turn before the facing is
// reached, as the turn runs on for a few frames), walks while roughly
// facing it and lets go of the walk in time to come to rest near it.
// Returns true once the player stands within `near` of it.
bool Steer(GameHarness& g, int32_t gx, int32_t gz, int32_t near);
// Turns on the spot toward a yaw; true once it faces it within 64 at rest.
bool Face(GameHarness& g, int32_t yaw);
