// The demo disc's enemy: a moss golem (enemy type 0 of map 0) that stands,
// wanders, strikes, reels when hit and dies; its placement near the start
// cell, in the hall north-east of it on the upper layer; its model pack with
// the idle, strike, reaction and death animations (archive 0 file 1, enemy
// model 1); and its sound bank (enemy bank 0, archive 4 files 64 and 65).
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/demo_disc.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/model_pack_writer.h"

namespace tools {

// Map 0's enemy slot and where it sleeps: in tile (37, 45), 3.6 tiles ahead
// of the start (the player's spawn at (35, 48) faces it, yaw 2500), short
// of the course's pit, facing the start.
constexpr uint32_t DEMO_ENEMY_SLOT = 0;
constexpr uint8_t DEMO_ENEMY_TYPE = 0;
constexpr uint8_t DEMO_ENEMY_MODEL = 1;  // the models area's golem, archive 0 file 1
constexpr int DEMO_ENEMY_CELL_X = 37, DEMO_ENEMY_CELL_Z = 45;
constexpr int16_t DEMO_ENEMY_OFFSET_X = 614, DEMO_ENEMY_OFFSET_Z = 471;
constexpr int32_t DEMO_ENEMY_HOME_X = DEMO_ENEMY_CELL_X * 2048 + DEMO_ENEMY_OFFSET_X;
constexpr int32_t DEMO_ENEMY_HOME_Z = DEMO_ENEMY_CELL_Z * 2048 + DEMO_ENEMY_OFFSET_Z;
constexpr uint16_t DEMO_ENEMY_HEADING = 453;
// The type's figures.
constexpr uint8_t DEMO_ENEMY_SPAWN_TILES = 2, DEMO_ENEMY_DESPAWN_TILES = 4;
constexpr uint16_t DEMO_ENEMY_RADIUS = 450, DEMO_ENEMY_HEIGHT = 1200;
constexpr uint16_t DEMO_ENEMY_HP = 200;  // three of weapon 0's full swings at level 1 (86 each)
constexpr int16_t DEMO_ENEMY_EXP = 150;
constexpr uint8_t DEMO_ENEMY_DROP_ITEM = 74;  // the item the remembered golem leaves
// Its actions: offsets in the type data, in the type's list order.
enum DemoEnemyActionOffset : uint32_t {
    DEMO_ACTION_IDLE = 0,
    DEMO_ACTION_WANDER = 32,
    DEMO_ACTION_STRIKE = 64,
    DEMO_ACTION_REACTION = 96,
    DEMO_ACTION_DEATH = 128,
    DEMO_ACTION_BOLT = 160,
    DEMO_ACTION_STILL = 224,  // the talker's idle (tools/lib/demo_talk): the idle's pose, held
};
// The bolt: an attack script (action 25) firing enemy attack 1 (the aimed
// magic ball, effect type 1 with the bolt's spell record) from its chest,
// 1400 up and 1200 ahead (clear of its own body), at frames 1024 and 2048
// of its strike animation.
// The choice never takes it (its distance band is empty, a score of 0
// after the idle's): map code or a test sets it.
constexpr uint8_t DEMO_BOLT_ATTACK = 1;
// The effects' parameter: the factor in tenths of its hits on the player.
constexpr uint16_t DEMO_BOLT_POWER = 10;
constexpr int16_t DEMO_BOLT_UP = -1400, DEMO_BOLT_AHEAD = 1200;
constexpr uint16_t DEMO_BOLT_FIRST_FRAME = 1024, DEMO_BOLT_LAST_FRAME = 3000, DEMO_BOLT_FRAME_STEP = 1024;
// The strike: reach 24 x 64, 30 x 32 up, half-arc 32 x 16, the first
// component 12, at frame 2048; it is chosen within 2200 of the player.
constexpr uint8_t DEMO_STRIKE_REACH = 24, DEMO_STRIKE_HEIGHT = 30, DEMO_STRIKE_ARC = 32;
constexpr uint16_t DEMO_STRIKE_DAMAGE = 12, DEMO_STRIKE_RANGE = 2200;
// Its model pack's animations.
enum DemoEnemyAnimation : uint8_t {
    DEMO_ENEMY_ANIM_IDLE = 0,
    DEMO_ENEMY_ANIM_STRIKE = 1,
    DEMO_ENEMY_ANIM_REACTION = 2,
    DEMO_ENEMY_ANIM_DEATH = 3,
};

// The type record, its action data, and the placement.
EnemyTypeRecord DemoEnemyType();
std::vector<uint8_t> DemoEnemyTypeData();
EnemyPlacementRecord DemoEnemyPlacement();
// Map 0's enemy types, data and placements, into its contents.
void DemoMap0Enemies(MapContents& contents);
// The golem's pack with its four animations.
ModelPack DemoEnemyModelPack();

// The area's content: the model pack and the sound bank. (The type and
// placement come in through map 0's contents.)
void DemoAddEnemies(DemoDisc& disc);

}  // namespace tools
