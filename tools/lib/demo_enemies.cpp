#include "tools/lib/demo_enemies.h"

#include "tools/lib/demo_models.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/vab_writer.h"

namespace tools {

namespace {

void Put16(uint8_t* p, uint32_t at, uint16_t v) {
    p[at] = uint8_t(v);
    p[at + 1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t at, uint32_t v) {
    for (uint32_t b = 0; b < 4; ++b) p[at + b] = uint8_t(v >> (8 * b));
}

// An action's header: id, animation, the two choice weights, the sound
// (255 none), the frame step and the sound trigger (mode in bits 14-15).
void Header(std::vector<uint8_t>& d, uint32_t at, uint8_t id, uint8_t animation, uint8_t weight, uint8_t kept,
            uint8_t sound, int16_t step, uint16_t trigger) {
    d[at + 0] = id;
    d[at + 1] = animation;
    d[at + 2] = weight;
    d[at + 3] = kept;
    d[at + 4] = sound;
    Put16(d.data(), at + 8, uint16_t(step));
    Put16(d.data(), at + 10, trigger);
}

constexpr uint16_t TRIGGER_AT_FRAME = 0x0000, TRIGGER_PERIODIC = 0x4000;

KeyFrame Key(uint16_t duration, uint16_t target, std::vector<uint16_t> build) {
    KeyFrame k;
    k.duration = duration;
    k.target = target;
    k.build = std::move(build);
    return k;
}

}  // namespace

EnemyTypeRecord DemoEnemyType() {
    EnemyTypeRecord t;
    uint8_t* b = t.bytes.data();
    b[0] = DEMO_ENEMY_MODEL;
    b[2] = 100;  // weight against knock-back
    b[3] = 24;   // acceleration, and the friction of a slide
    b[4] = 12;   // turn acceleration
    b[5] = 20;   // gravity
    b[6] = 10;   // damage when it falls onto the player
    b[7] = 0;    // enemy sound bank 0, both packs
    b[8] = 0;
    b[10] = DEMO_ENEMY_SPAWN_TILES;
    b[11] = DEMO_ENEMY_DESPAWN_TILES;
    Put16(b, 12, 0);  // the hit centre, 600 above the feet: the model's origin
    Put16(b, 14, uint16_t(-DEMO_GOLEM_FEET_Y));
    Put16(b, 16, 0);
    Put16(b, 18, DEMO_ENEMY_RADIUS);
    Put16(b, 20, DEMO_ENEMY_HEIGHT);
    Put16(b, 22, 512);   // a swing hits it within an eighth of a turn either side of the aim
    Put16(b, 24, 2048);  // hits are taken from every side
    Put16(b, 26, DEMO_ENEMY_HP);
    Put16(b, 30, uint16_t(DEMO_ENEMY_EXP));
    for (uint32_t e = 0; e < 8; ++e) Put16(b, 32 + 2 * e, e < 3 ? 4 : 0);  // defences: the first three elements
    Put16(b, 48, 10);    // coins left at death
    Put16(b, 50, 4096);  // scale
    Put32(b, 52, 1);     // the hit centre is the position plus the offset
    const uint32_t actions[] = {DEMO_ACTION_IDLE, DEMO_ACTION_WANDER, DEMO_ACTION_STRIKE, DEMO_ACTION_REACTION,
                                DEMO_ACTION_DEATH, DEMO_ACTION_BOLT};
    for (int i = 0; i < 6; ++i) t.SetActionOffset(i, int32_t(actions[i]));
    return t;
}

std::vector<uint8_t> DemoEnemyTypeData() {
    std::vector<uint8_t> d(MAP_ENEMY_TYPE_DATA_SIZE, 0);
    // Idle: the idle animation looping; a growl every 150 frames.
    Header(d, DEMO_ACTION_IDLE, 0, DEMO_ENEMY_ANIM_IDLE, 30, 40, 0, 64, TRIGGER_PERIODIC | 150);
    // Still: the idle with a frame step of 0, its animation held at its
    // first frame (the idle never ends: the talker keeps it).
    Header(d, DEMO_ACTION_STILL, 0, DEMO_ENEMY_ANIM_IDLE, 30, 40, 0, 0, TRIGGER_PERIODIC | 150);
    // Wander: speed 24, turns of at most 48, a new heading 8 times in 1024.
    Header(d, DEMO_ACTION_WANDER, 1, DEMO_ENEMY_ANIM_IDLE, 20, 30, 255, 96, 0);
    Put16(d.data(), DEMO_ACTION_WANDER + 12, 24);
    Put16(d.data(), DEMO_ACTION_WANDER + 14, 48);
    d[DEMO_ACTION_WANDER + 16] = 8;
    // Strike: a swish as the blow lands at frame 2048.
    const uint32_t s = DEMO_ACTION_STRIKE;
    Header(d, s, 4, DEMO_ENEMY_ANIM_STRIKE, 60, 0, 1, 160, TRIGGER_AT_FRAME | 2048);
    d[s + 13] = 12;  // the slide's friction while striking
    d[s + 14] = DEMO_STRIKE_REACH;
    d[s + 15] = DEMO_STRIKE_HEIGHT;
    d[s + 16] = DEMO_STRIKE_ARC;
    d[s + 17] = 0;  // no status
    Put16(d.data(), s + 18, DEMO_STRIKE_DAMAGE);
    Put16(d.data(), s + 24, 2048);
    Put16(d.data(), s + 26, DEMO_STRIKE_RANGE);
    // Reaction: always taken, from a loss of 1.
    Header(d, DEMO_ACTION_REACTION, 2, DEMO_ENEMY_ANIM_REACTION, 255, 0, 2, 256, TRIGGER_AT_FRAME | 1);
    Put16(d.data(), DEMO_ACTION_REACTION + 12, 1);
    // Death: no item of its own (the placement's is left), a groan.
    Header(d, DEMO_ACTION_DEATH, 3, DEMO_ENEMY_ANIM_DEATH, 0, 0, 3, 128, TRIGGER_AT_FRAME | 1);
    d[DEMO_ACTION_DEATH + 12] = 255;
    d[DEMO_ACTION_DEATH + 13] = 0;
    // The bolt's attack script: one offset attack a key frame, then over.
    const uint32_t b = DEMO_ACTION_BOLT;
    Header(d, b, 25, DEMO_ENEMY_ANIM_STRIKE, 0, 0, 255, 128, 0);
    d[b + 7] = 0;  // it does not start falling
    d[b + 12] = DEMO_BOLT_ATTACK;
    d[b + 13] = 0;
    Put16(d.data(), b + 14, DEMO_BOLT_FIRST_FRAME);
    Put16(d.data(), b + 16, DEMO_BOLT_LAST_FRAME);
    Put16(d.data(), b + 18, DEMO_BOLT_FRAME_STEP);
    Put16(d.data(), b + 20, 0xFFFF);  // the empty band: never chosen
    Put16(d.data(), b + 22, 0);
    Put16(d.data(), b + 24, DEMO_BOLT_POWER);
    const uint16_t script[] = {0x8002, 0, uint16_t(DEMO_BOLT_UP), uint16_t(DEMO_BOLT_AHEAD), 0x8000};
    for (uint32_t i = 0; i < 5; ++i) Put16(d.data(), b + 26 + 2 * i, script[i]);
    return d;
}

EnemyPlacementRecord DemoEnemyPlacement() {
    EnemyPlacementRecord p;
    p.kind = 1;  // remembered: once dead it stays dead
    p.type = DEMO_ENEMY_TYPE;
    p.options = 1;  // it starts facing its home heading
    p.cellZ = DEMO_ENEMY_CELL_Z;
    p.cellX = DEMO_ENEMY_CELL_X;
    p.chance = 0;
    p.byte11 = DEMO_ENEMY_DROP_ITEM;
    p.layer = 2;
    p.heading = DEMO_ENEMY_HEADING;
    p.link = DEMO_ENEMY_OFFSET_Z;
    p.xOffset = DEMO_ENEMY_OFFSET_X;
    p.heightOffset = 0;
    return p;
}

void DemoMap0Enemies(MapContents& c) {
    c.enemyTypes[DEMO_ENEMY_TYPE] = DemoEnemyType();
    c.enemyTypeData = DemoEnemyTypeData();
    c.enemies[DEMO_ENEMY_SLOT] = DemoEnemyPlacement();
}

ModelPack DemoEnemyModelPack() {
    ModelPack p = DemoEnemyPack();
    // Streams 0 base, 1 the head lifted, 2 leaning forward; then reeling
    // back, and collapsed to a quarter of its height.
    const std::vector<TmdVector>& base = p.objects[0].vertices;
    std::vector<TmdVector> reeling = base, collapsed = base;
    std::vector<bool> upper(base.size());
    constexpr int16_t F = DEMO_GOLEM_FEET_Y;
    for (size_t i = 0; i < base.size(); ++i) {
        upper[i] = base[i].y <= F - DEMO_GOLEM_SHOULDERS;
        if (upper[i]) reeling[i].z = int16_t(base[i].z - 300);
        collapsed[i].y = int16_t(F + (base[i].y - F) / 4);
    }
    p.streams.push_back(SparseStream(reeling, upper));
    p.streams.push_back(FullStream(collapsed));
    const uint16_t reel = uint16_t(p.streams.size() - 2), fallen = uint16_t(p.streams.size() - 1);
    p.animations.resize(2);
    // Over the animation frame's 4096: a quick reel and a slower recovery;
    // the collapse in the first half, then lying there.
    p.animations.push_back(Animation{{Key(1024, reel, {0}), Key(3072, 0, {0, reel})}});
    p.animations.push_back(Animation{{Key(2048, fallen, {0}), Key(2048, fallen, {fallen})}});
    return p;
}

void DemoAddEnemies(DemoDisc& disc) {
    disc.SetMember(0, DEMO_ENEMY_PACK_FILE, BuildModelPack(DemoEnemyModelPack()));
    const VabBankDef bank = DemoEnemyBank();
    disc.SetMember(DEMO_SOUND_ARCHIVE, 2 * DEMO_ENEMY_BANK_FIRST, BuildVabHeader(bank));
    disc.SetMember(DEMO_SOUND_ARCHIVE, 2 * DEMO_ENEMY_BANK_FIRST + 1, BuildVabBody(bank));
}

}  // namespace tools
