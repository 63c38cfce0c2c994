// The weapon swing: a press runs the frame from 0 to -1 in ceil(4096 /
// step) frames and its one hit window strikes the enemy the swing faces
// once (also with steps that carry the last frame onto the spent window's
// mark, where the console struck again), with the gauge filled before it
// as the hit's multiplier; an enemy behind the
// player is not struck. A step of 0, which on the console never ended the
// swing (and so locked the menu), ends it at once and the next press
// swings again; a special move whose windows are 0 frames apart divides
// nothing. The gauge refill rate over its statistic and divisor. A power
// swing's weapon magic, weapon 13's guard and the weapon magics' launches
// (with the effects they create in the pool, the real one); the bows'
// arrows, draw strength, draw sound and loosing.
#include <cmath>
#include <string>
#include <vector>

#include "console/sound/voice_flush.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "core/call.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_damage.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/weapon.h"
#include "game/render/model_packs.h"
#include "tests/game/core/sound_fixture.h"
#include "tests/game/objects/effect_fixture.h"
#include "tools/lib/model_pack_writer.h"

using namespace enemy_test;

namespace {

constexpr int32_t PX = 30 * 2048, PZ = 30 * 2048;

struct WeaponTest : EnemyFixture {
    uint32_t slot = 0;
    void SetUp() override {
        EnemyFixture::SetUp();
        Type(0);
        W16(EnemyTypeAddr(0) + ENEMY_TYPE_AIM_ARC, 512);
        W16(EnemyTypeAddr(0) + ENEMY_TYPE_HIT_ARC, 2048);
        W8(EnemyTypeAddr(0) + ENEMY_TYPE_WEIGHT, 250);
        // The enemy 1200 ahead of the player, who looks along +z (yaw 0).
        slot = Enemy(3, 0, PX, FLOOR_Y, PZ + 1200);
        W16(slot + ENEMY_HP, 30000);
        PlacePlayer(PX, FLOOR_Y, PZ);
        W16(PLAYER_RECORD + PLAYER_YAW, 0);
        W16(PLAYER_RECORD + PLAYER_DRAWN_ANGLES + 2, 0);
        W8(PLAYER_RECORD + PLAYER_WEAPON, 0);
        W32(PLAYER_RECORD + PLAYER_WEAPON_RECORD_PTR, WeaponRecordAddr(0));
        W16(PLAYER_RECORD + PLAYER_STR, 12);
        W16(PLAYER_RECORD + PLAYER_ATTACK, 10);
        W32(PLAYER_RECORD + PLAYER_EXP_NEXT, 1000000);
        const uint32_t w = WeaponRecordAddr(0);
        Ram_Fill(ram, w, 0, WEAPON_RECORD_SIZE);
        W8(w + WEAPON_MAGIC, 255);
        W8(w + WEAPON_SPECIAL_SPELL, 255);
        W16(w + WEAPON_REACH, 1600);
        W16(w + WEAPON_STEP, 256);
        W16(w + WEAPON_WINDOW, 1024);
        W16(w + WEAPON_SOUND_FRAME, 512);
    }
    // Frames of UpdateWeaponAttack until the swing has ended (at most 100).
    int SwingFrames() {
        int n = 0;
        while (int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)) != PLAYER_NO_SWING && n < 100) {
            Call(UpdateWeaponAttack);
            ++n;
        }
        return n;
    }
    // Enemy damage hook calls since the last clear.
    size_t Hits() const {
        size_t n = 0;
        for (const HookCall& c : g_hookCalls)
            if (c.a0 == slot) ++n;
        return n;
    }
};

TEST_F(WeaponTest, APressSwingsOverItsFramesAndStrikesTheEnemyItFaces) {
    for (uint16_t step : {256, 300, 819, 904, 905, 1000, 2000, 4095, 4096}) {
        W16(WeaponRecordAddr(0) + WEAPON_STEP, step);
        W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
        W8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY, 0);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        g_hookCalls.clear();
        const uint16_t hp = R16(slot + ENEMY_HP);
        CallWith(StartWeaponSwing, {SWING_NORMAL});
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_GAUGE_AT_SWING), 5000);
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE), 0) << "the gauge is spent on the swing";
        EXPECT_EQ(SwingFrames(), (4096 + step - 1) / step) << step;
        EXPECT_EQ(Hits(), 1u) << step;
        EXPECT_LT(R16(slot + ENEMY_HP), hp) << step;
    }
    // The multiplier is the gauge: a swing from a quarter gauge takes less.
    W16(slot + ENEMY_HP, 30000);
    W16(WeaponRecordAddr(0) + WEAPON_STEP, 256);
    uint16_t lost[2];
    for (int k = 0; k < 2; ++k) {
        W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, k == 0 ? 5000 : 1250);
        W8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY, 0);
        const uint16_t hp = R16(slot + ENEMY_HP);
        CallWith(StartWeaponSwing, {SWING_NORMAL});
        SwingFrames();
        lost[k] = uint16_t(hp - R16(slot + ENEMY_HP));
    }
    // Strength 12 and attack 10 against no defence: s = 16 x 12 + 16 x 10 =
    // 352, the term 352 + 352 x 352 / 32 = 4224; at the full gauge (4224 x
    // 5000 / 5000 + 128) >> 4 = 272, at a quarter (1056 + 128) >> 4 = 74.
    EXPECT_EQ(lost[0], 272);
    EXPECT_EQ(lost[1], 74);
}

TEST_F(WeaponTest, AnEnemyBehindThePlayerIsNotStruck) {
    W32(slot + ENEMY_Z, uint32_t(PZ - 1200));
    W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
    g_hookCalls.clear();
    CallWith(StartWeaponSwing, {SWING_NORMAL});
    SwingFrames();
    EXPECT_EQ(Hits(), 0u);
    EXPECT_EQ(R16(slot + ENEMY_HP), 30000);
}

TEST_F(WeaponTest, AStepOfZeroEndsTheSwingAtOnceAndTheNextPressSwings) {
    W16(WeaponRecordAddr(0) + WEAPON_STEP, 0);
    CallWith(StartWeaponSwing, {SWING_NORMAL});
    EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)), 0);
    Call(UpdateWeaponAttack);
    EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)), PLAYER_NO_SWING);
    W16(WeaponRecordAddr(0) + WEAPON_STEP, 512);
    CallWith(StartWeaponSwing, {SWING_NORMAL});
    EXPECT_EQ(SwingFrames(), 8);
}

TEST_F(WeaponTest, ASpecialMoveWithWindowsNoFramesApartDividesNothing) {
    const uint32_t w = WeaponRecordAddr(0);
    W8(w + WEAPON_SPECIAL_SPELL, 1);
    W16(w + WEAPON_SPECIAL_STEP, 512);
    W16(w + WEAPON_SPECIAL_WINDOW, 1024);
    W16(w + WEAPON_SPECIAL_LAST_WINDOW, 2048);
    W16(w + WEAPON_SPECIAL_REPEAT, 0);
    W16(w + WEAPON_SPECIAL_SOUND_FRAME, 5000);
    W16(w + WEAPON_SPECIAL_LAST_SOUND, 5000);
    W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
    CallWith(StartWeaponSwing, {SWING_SPECIAL});
    StartCapture();
    const int frames = SwingFrames();
    const std::string out = EndCapture();
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(out.find("BREAK"), std::string::npos) << out;
}

TEST_F(WeaponTest, TheGaugeRefillsByItsStatisticOverItsDivisor) {
    struct Case {
        uint32_t stat, divisor, rate;
    };
    // rate = stat x 64 / (divisor + 1) + 1, at most a full gauge.
    for (const Case& c : {Case{60, 0, 3841}, Case{12, 0, 769}, Case{12, 1, 385}, Case{0, 0, 1}, Case{255, 255, 64},
                          Case{100, 0, 5000}, Case{1000, 3, 5000}}) {
        CallWith(GaugeRefillRate, {c.stat, c.divisor});
        EXPECT_EQ(Result(), c.rate) << c.stat << " " << c.divisor;
    }
}

// The idle refill of the weapon update: 2 x GaugeRefillRate(effective STR,
// the weapon's byte +1), halved with item 44 in equipment byte 3, doubled
// with ring 57 in either ring byte (5, 6) when the weapon is 13; the gauge
// stops at 5000. STR 12 over divisor 0: a rate of 769, a refill of 1538.
TEST_F(WeaponTest, TheIdleGaugeRefillsByItsRateHalvedByItem44AndDoubledByRing57WithWeapon13) {
    const uint32_t P = PLAYER_RECORD;
    struct Case {
        const char* what;
        uint8_t weapon;
        uint8_t equipment[7];  // bytes 0-4 the equipment, 5 and 6 the rings
        uint16_t gauge, after;
    };
    const Case cases[] = {
        {"plain", 0, {255, 255, 255, 255, 255, 255, 255}, 100, 100 + 1538},
        {"item 44 in byte 3: halved", 0, {255, 255, 255, 44, 255, 255, 255}, 100, 100 + 769},
        {"item 44 in byte 2: not halved", 0, {255, 255, 44, 255, 255, 255, 255}, 100, 100 + 1538},
        {"item 44 in byte 4: not halved", 0, {255, 255, 255, 255, 44, 255, 255}, 100, 100 + 1538},
        {"ring 57 in byte 5, weapon 13: doubled", 13, {255, 255, 255, 255, 255, 57, 255}, 100, 100 + 3076},
        {"ring 57 in byte 6, weapon 13: doubled", 13, {255, 255, 255, 255, 255, 255, 57}, 100, 100 + 3076},
        {"ring 57 with weapon 12: not doubled", 12, {255, 255, 255, 255, 255, 57, 255}, 100, 100 + 1538},
        {"ring 57 with weapon 14: not doubled", 14, {255, 255, 255, 255, 255, 255, 57}, 100, 100 + 1538},
        {"weapon 13 without the ring", 13, {255, 255, 255, 255, 255, 56, 255}, 100, 100 + 1538},
        {"both: halved, then doubled", 13, {255, 255, 255, 44, 255, 57, 255}, 100, 100 + 1538},
        {"to 5000 exactly", 0, {255, 255, 255, 255, 255, 255, 255}, 5000 - 1538, 5000},
        {"cut at 5000", 0, {255, 255, 255, 255, 255, 255, 255}, 5000 - 1537, 5000},
        {"full stays full", 13, {255, 255, 255, 255, 255, 57, 255}, 5000, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W8(P + PLAYER_WEAPON, c.weapon);
        for (uint32_t b = 0; b < 7; ++b) W8(P + PLAYER_EQUIPMENT + b, c.equipment[b]);
        W16(P + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        W8(P + PLAYER_WEAPON_RECOVERY, 0);
        W16(P + PLAYER_WEAPON_GAUGE, c.gauge);
        Call(UpdateWeaponAttack);
        EXPECT_EQ(R16(P + PLAYER_WEAPON_GAUGE), c.after);
        EXPECT_EQ(int16_t(R16(P + PLAYER_SWING_FRAME)), PLAYER_NO_SWING) << "still idle";
    }
    // While the recovery count runs down, nothing fills.
    W8(P + PLAYER_WEAPON, 0);
    W8(P + PLAYER_WEAPON_RECOVERY, 2);
    W16(P + PLAYER_WEAPON_GAUGE, 100);
    Call(UpdateWeaponAttack);
    EXPECT_EQ(R8(P + PLAYER_WEAPON_RECOVERY), 1);
    EXPECT_EQ(R16(P + PLAYER_WEAPON_GAUGE), 100);
    Call(UpdateWeaponAttack);
    EXPECT_EQ(R16(P + PLAYER_WEAPON_GAUGE), 100);
    Call(UpdateWeaponAttack);
    EXPECT_EQ(R16(P + PLAYER_WEAPON_GAUGE), 100 + 1538);
}

// The swing's two arcs include their ends: the direction to the enemy
// within the type's +22 of the drawn yaw, and the enemy's heading within its
// +24 of the direction from it to the player (the enemy ahead on +z: 2048).
TEST_F(WeaponTest, TheAimAndHitArcsIncludeTheirEnds) {
    const uint32_t type = EnemyTypeAddr(0);
    W16(type + ENEMY_TYPE_AIM_ARC, 300);
    W16(type + ENEMY_TYPE_HIT_ARC, 400);
    struct Case {
        int32_t drawnYaw, heading;
        bool struck;
    };
    for (const Case& c : {Case{300, 2048, true}, Case{-300, 2048, true}, Case{301, 2048, false}, Case{-301, 2048, false},
                          Case{0, 2048 + 400, true}, Case{0, 2048 - 400, true}, Case{0, 2048 + 401, false},
                          Case{0, 2048 - 401, false}}) {
        W16(PLAYER_RECORD + PLAYER_DRAWN_ANGLES + 2, uint16_t(c.drawnYaw));
        W16(slot + ENEMY_HEADING, uint16_t(c.heading));
        W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
        W8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY, 0);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        g_hookCalls.clear();
        CallWith(StartWeaponSwing, {SWING_NORMAL});
        SwingFrames();
        EXPECT_EQ(Hits(), c.struck ? 1u : 0u) << "drawn yaw " << c.drawnYaw << " heading " << c.heading;
    }
}

// A power swing's weapon magic, while the magic button is held and
// effective STR and MAG are both at least 60: one charge a frame inside
// +32..+34 (both ends), all of them thrown away outside.
TEST_F(WeaponTest, APowerSwingsMagicTakesItsFramesWithBothEndsAndNeedsSixtyAndSixty) {
    const uint32_t w = WeaponRecordAddr(0);
    W8(w + WEAPON_MAGIC, 41);
    W8(w + WEAPON_MAGIC_CHARGES, 3);
    W16(w + WEAPON_MAGIC_FIRST, 512);
    W16(w + WEAPON_MAGIC_LAST, 768);
    W32(BUTTON_MAGIC, 0x0040);
    W16(PLAYER_RECORD + PLAYER_HELD, 0x0040);
    struct Case {
        int32_t frame;  // after this frame's step of 256
        uint16_t str, mag;
        uint8_t charges;
    };
    const Case cases[] = {{512, 60, 60, 2}, {768, 60, 60, 2}, {256, 60, 60, 0}, {1024, 60, 60, 0},
                          {512, 59, 60, 3}, {512, 60, 59, 3}, {512, 999, 999, 2}};
    for (const Case& c : cases) {
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(c.frame - 256));
        W8(PLAYER_RECORD + PLAYER_SWING_KIND, SWING_NORMAL);
        W8(PLAYER_RECORD + PLAYER_POWER_SWING, 1);
        W8(PLAYER_RECORD + PLAYER_WEAPON_MAGIC_CHARGES, 3);
        W16(PLAYER_RECORD + PLAYER_STR, c.str);
        W16(PLAYER_RECORD + PLAYER_MAG, c.mag);
        W16(PLAYER_RECORD + PLAYER_SWING_SOUND_FRAME, 5000);
        W16(PLAYER_RECORD + PLAYER_HIT_WINDOW, 5000);
        Call(UpdateWeaponAttack);
        EXPECT_EQ(R8(PLAYER_RECORD + PLAYER_WEAPON_MAGIC_CHARGES), c.charges)
            << "frame " << c.frame << " STR " << c.str << " MAG " << c.mag;
    }
}

// A normal swing plays the weapon's sound (+0) once, in the frame whose
// swing frame reaches its sound frame (+44): with a step of 256 and the
// sound frame 512, in the second frame of the swing. Seen in the sound-
// effect slot the play takes.
TEST_F(WeaponTest, ASwingPlaysItsSoundOnceAtItsSoundFrame) {
    g_VoicePlatform = {[](const VoiceAttr&) {}, [](int, uint32_t) {}, [](int, int32_t) {}, [](int) -> uint16_t { return 0; },
                       []() -> uint32_t { return 0; }};
    W8(PLAYER_RECORD + PLAYER_OPTION_SOUND, 1);
    constexpr uint32_t SOUND = 21;
    W8(WeaponRecordAddr(0) + WEAPON_SOUND, SOUND);
    W16(SoundEffectDefAddr(SOUND) + SED_BANK, 70);
    W16(SoundBankEntryAddr(70) + SBE_VAB, 3);
    W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
    W8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY, 0);
    W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
    CallWith(StartWeaponSwing, {SWING_NORMAL});
    std::vector<int> playedAt;
    for (int frame = 1; frame <= 16 && int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)) != PLAYER_NO_SWING; ++frame) {
        for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k) {
            W16(SoundEffectSlotAddr(k) + SEV_VOICE, uint16_t(-1));
            W16(SoundEffectSlotAddr(k) + SEV_EFFECT, 0xFFFF);
        }
        Call(UpdateWeaponAttack);
        for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k)
            if (R16(SoundEffectSlotAddr(k) + SEV_EFFECT) == SOUND) playedAt.push_back(frame);
    }
    Voice_ResetPlatformOps();
    EXPECT_EQ(playedAt, std::vector<int>{2});
}


// ---- The rules of the weapon's magic and the bows ---------------------------

// Console addresses of the player's members these rules read and write.
constexpr uint32_t MP = 0x8019B4DC, MAGIC_GAUGE = 0x8019B4E2, LAST_SPELL = 0x8019B540, ARROW_SLOT = 0x8019B550;
constexpr uint32_t GUARD = 0x8019B564, LAUNCH = 0x8019B5DC, HELD = 0x8019B606, RINGS = 0x8019B589;
constexpr uint32_t SPELL_39_TABLE = 0x8006E220, SPELL_42_TABLE = 0x8006E1D8;
// The attack and magic buttons' ButtonConfig words.
constexpr uint32_t ATTACK_BUTTON = 0x800762D4, MAGIC_BUTTON = 0x800762D8;
// The weapon model in pack slot 32 (console 0x801902D4): a static pack
// whose vertex n lies at VERTICES[n]. The weapon records place it in view
// space by (10, 20, 30): a point is (v.x - 10, v.y + 20, v.z - 30) from the
// eye at 1600 above the feet.
constexpr uint32_t WEAPON_PACK = 0x80140000;
const tools::TmdVector VERTICES[6] = {{0, 0, 0}, {40, -60, 500}, {100, -50, 0}, {-200, -50, 0}, {7, 8, 9}, {-70, 80, 900}};
constexpr int16_t VIEW_OFFSET[3] = {10, 20, 30};

void PlaceWeaponModel(GuestFixture& f) {
    tools::TmdObject o;
    o.vertices.assign(std::begin(VERTICES), std::end(VERTICES));
    o.normals = {{0, 0, -4096}};
    tools::TmdPolygon p;
    p.header = 0x2C000709;
    p.vertex = {0, 1, 2, 3};
    o.polygons = {p};
    f.WriteBytes(WEAPON_PACK, tools::BuildStaticPack({o}));
    Core_Call(f.ram, f.cpu, RegisterModelPack, {32, WEAPON_PACK});
}
// Where the weapon point of vertex n stands for a player at (x, y, z) with
// the view and the weapon's view angles at 0.
std::array<int32_t, 3> WeaponPoint(uint32_t n, int32_t x, int32_t y, int32_t z) {
    return {x + VERTICES[n].x - VIEW_OFFSET[0], y - 1600 + VERTICES[n].y + VIEW_OFFSET[1], z + VERTICES[n].z - VIEW_OFFSET[2]};
}
void WeaponViewOffset(GuestFixture& f, uint32_t record) {
    for (uint32_t i = 0; i < 3; ++i) f.W16(record + 52 + 2 * i, uint16_t(VIEW_OFFSET[i]));
}

struct Spawned {
    uint32_t slot;
    uint8_t type;
    int32_t x, y, z;
};
std::vector<Spawned> LiveEffects(const uint8_t* ram) {
    std::vector<Spawned> out;
    for (uint32_t n = 0; n < EFFECT_SLOT_COUNT; ++n) {
        const uint32_t e = EffectSlotAddr(n);
        if (Ram_Read8(ram, e + EFFECT_KIND) == EFFECT_FREE) continue;
        out.push_back({e, Ram_Read8(ram, e + EFFECT_TYPE), int32_t(Ram_Read32(ram, e + 20)), int32_t(Ram_Read32(ram, e + 24)),
                       int32_t(Ram_Read32(ram, e + 28))});
    }
    return out;
}

constexpr int32_t MX = 0x20000, MY = -128, MZ = 0x20000;

struct WeaponMagicTest : effect_test::EffectFixture {
    void SetUp() override {
        EffectFixture::SetUp();
        PlacePlayer(MX, MY, MZ);
        Ram_Fill(ram, PLAYER_RECORD + PLAYER_DRAWN_ANGLES, 0, 8);
        Ram_Fill(ram, PLAYER_RECORD + PLAYER_VIEW_ANGLES, 0, 8);
        W16(PLAYER_RECORD + PLAYER_EYE_DROP, 0);
        W16(PLAYER_RECORD + PLAYER_SQUASH, 0);
        for (uint32_t sp = 0; sp < SPELL_COUNT; ++sp) {
            Ram_Fill(ram, SpellRecordAddr(sp), 0, SPELL_RECORD_SIZE);
            W16(SpellRecordAddr(sp) + 22, 5);  // the MP cost
        }
        W16(MP, 50);
        W16(MAGIC_GAUGE, 5000);
        W32(LAST_SPELL, 0);
        // The button assignments: the magic button is bit 0x10, attack 0x20.
        W32(MAGIC_BUTTON, 0x10);
        W32(ATTACK_BUTTON, 0x20);
        W16(HELD, 0);
        PlaceWeaponModel(*this);
    }
    // A weapon record of its own for weapon `id`, equipped and idle.
    uint32_t Weapon(uint8_t id) {
        const uint32_t w = WeaponRecordAddr(id);
        Ram_Fill(ram, w, 0, WEAPON_RECORD_SIZE);
        W8(w + 0, 255);  // no swing sound
        W8(w + 3, 255);
        W8(w + 4, 255);
        W16(w + 26, 1600);
        W16(w + 44, 5000);
        W16(w + 46, 5000);
        W16(w + 48, 5000);
        WeaponViewOffset(*this, w);
        W8(PLAYER_RECORD + PLAYER_WEAPON, id);
        W32(PLAYER_RECORD + PLAYER_WEAPON_RECORD_PTR, w);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        W16(PLAYER_RECORD + PLAYER_PARALYSIS, 0);
        return w;
    }
};

}  // namespace

// One weapon magic by its id: what is launched from where (the eye is 1600
// above the feet; with the view at 0 a launch offset (x, y, z) is x right, y
// down, z forward, along +z), the MP and gauge only for the first release.
TEST_F(WeaponMagicTest, EachWeaponMagicLaunchesFromItsPlace) {
    Weapon(5);  // its record places the model for the weapon points
    W8(SPELL_39_TABLE + 0, 1);
    W8(SPELL_39_TABLE + 2, 5);
    W8(SPELL_39_TABLE + 3, 4);
    // Spells 42 and 43: five launch offsets, each with the satellite's
    // effect type at +6.
    for (uint32_t e = 0; e < 5; ++e) {
        W16(SPELL_42_TABLE + 8 * e, uint16_t(100 * e));
        W16(SPELL_42_TABLE + 8 * e + 2, 0);
        W16(SPELL_42_TABLE + 8 * e + 4, 400);
        W8(SPELL_42_TABLE + 8 * e + 6, uint8_t(1 + e));
    }
    const int32_t ex = MX, ey = MY - 1600, ez = MZ;  // the eye
    auto ring = [&](int32_t angle, int32_t depth) {
        const double a = angle * M_PI / 2048.0;
        return Spawned{0, 0, ex + int32_t(std::lround(4096 * std::cos(a))) / 8, ey + int32_t(std::lround(4096 * std::sin(a))) / 8,
                       ez + depth};
    };
    auto point = [&](uint32_t n) {
        const auto p = WeaponPoint(n, MX, MY, MZ);
        return Spawned{0, 0, p[0], p[1], p[2]};
    };
    const Spawned plain{0, 0, ex + 200, ey + 200, ez + 400};
    struct Case {
        uint32_t spell, param;
        uint8_t type;                 // of every effect launched (0: none)
        std::vector<Spawned> where;   // their places, in any order
    };
    std::vector<Case> cases = {
        {38, 0, 38, {ring(0, 400), ring(684, 400), ring(1368, 400), ring(2052, 400), ring(2736, 400), ring(3420, 400)}},
        {39, 2, 39, {point(5)}},   // the vertex at table byte 2
        {39, 3, 39, {point(4)}},
        {40, 3, 40, {ring(1536, 600)}},
        {40, 0, 40, {ring(0, 600)}},
        {41, 0, 0, {}},
        {44, 0, 117, {plain}},
        {45, 0, 116, {plain}},
        {46, 0, 0, {}},
        {47, 0, 0, {}},
        {48, 0, 0, {}},
        {49, 0, 49, {point(0)}},
        {50, 0, 50, {point(0)}},
        {51, 0, 118, {plain}},  // past the table: the common launch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spell) + "/" + std::to_string(c.param));
        ClearPool();
        W16(MP, 50);
        W16(MAGIC_GAUGE, 5000);
        W32(LAST_SPELL, 0);
        for (uint32_t i = 0; i < 3; ++i) W16(LAUNCH + 2 * i, 0x7777);
        CallWith(CheckHasWeaponMagic, {c.spell, 1, c.param});
        EXPECT_EQ(R16(MP), 45) << "the first release pays";
        EXPECT_EQ(R16(MAGIC_GAUGE), 0);
        EXPECT_EQ(R32(LAST_SPELL), SpellRecordAddr(c.spell));
        const auto live = LiveEffects(ram);
        ASSERT_EQ(live.size(), c.where.size());
        for (const Spawned& want : c.where) {
            bool found = false;
            for (const Spawned& e : live)
                found |= e.type == c.type && std::abs(e.x - want.x) <= 1 && std::abs(e.y - want.y) <= 1 &&
                         std::abs(e.z - want.z) <= 1;
            EXPECT_TRUE(found) << "an effect " << int(c.type) << " at " << want.x - ex << "," << want.y - ey << ","
                               << want.z - ez << " from the eye";
        }
        const int16_t common[3] = {200, 200, 400};
        if (c.spell == 41 || (c.spell >= 44 && c.spell <= 48) || c.spell == 51) {
            for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(int16_t(R16(LAUNCH + 2 * i)), common[i]);
        }
    }
    // 42: the first effect of type 113 from entry 0, then four satellites
    // of the entries' types.
    ClearPool();
    CallWith(CheckHasWeaponMagic, {42, 1, 0});
    std::vector<uint8_t> types;
    for (const Spawned& e : LiveEffects(ram)) types.push_back(e.type);
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<uint8_t>{2, 3, 4, 5, 113}));

    // A later release of the same swing does not pay; below the cost
    // nothing happens at all.
    ClearPool();
    W16(MP, 50);
    W16(MAGIC_GAUGE, 1234);
    CallWith(CheckHasWeaponMagic, {44, 0, 0});
    EXPECT_EQ(R16(MP), 50);
    EXPECT_EQ(R16(MAGIC_GAUGE), 1234);
    EXPECT_EQ(LiveEffects(ram).size(), 1u);
    ClearPool();
    W16(MP, 4);
    W32(LAST_SPELL, 0);
    CallWith(CheckHasWeaponMagic, {38, 1, 0});
    EXPECT_EQ(R16(MP), 4);
    EXPECT_EQ(R16(MAGIC_GAUGE), 1234);
    EXPECT_EQ(R32(LAST_SPELL), 0u);
    EXPECT_TRUE(LiveEffects(ram).empty());
}

// A power swing (both gauges full at its start) of a weapon with magic
// releases it while the magic button is held inside frames +32..+34, one
// release a frame while charges (+5) remain, the first paying; held outside
// the range the charges are thrown away. Weapon 5: magic 44 (one effect of
// type 117 a release), two charges, steps of 256, the range 1024..1536.
TEST_F(WeaponMagicTest, APowerSwingReleasesItsMagicInsideItsFrames) {
    struct Case {
        const char* what;
        uint16_t magicGauge, str, mag;
        uint8_t magic;
        int holdFrom;  // the update from which the magic button is held (0: never)
        size_t releases;
        uint16_t mpAfter;
    };
    const Case cases[] = {
        {"held from frame 1024", 5000, 60, 60, 44, 4, 2, 45},
        {"held from frame 1280", 5000, 60, 60, 44, 5, 2, 45},
        {"held from frame 1536: one left in the range", 5000, 60, 60, 44, 6, 1, 45},
        {"held before the range: the charges are thrown away", 5000, 60, 60, 44, 1, 0, 50},
        {"never held", 5000, 60, 60, 44, 0, 0, 50},
        {"not a power swing (with charges left over)", 4999, 60, 60, 44, 4, 0, 50},
        {"STR below 60", 5000, 59, 60, 44, 4, 0, 50},
        {"MAG below 60", 5000, 60, 59, 44, 4, 0, 50},
        {"no magic", 5000, 60, 60, 255, 4, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearPool();
        const uint32_t w = Weapon(5);
        W8(w + 3, c.magic);
        W8(w + 5, 2);
        W16(w + 28, 256);
        W16(w + 30, 3000);
        W16(w + 32, 1024);
        W16(w + 34, 1536);
        W16(MP, 50);
        W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
        W16(MAGIC_GAUGE, c.magicGauge);
        W16(PLAYER_RECORD + PLAYER_STR, c.str);
        W16(PLAYER_RECORD + PLAYER_MAG, c.mag);
        W16(HELD, 0);
        W8(PLAYER_RECORD + PLAYER_WEAPON_MAGIC_CHARGES, 2);  // whatever an earlier swing left
        CallWith(StartWeaponSwing, {SWING_NORMAL});
        EXPECT_EQ(R8(PLAYER_RECORD + PLAYER_POWER_SWING), c.magicGauge == 5000 ? 1 : 0);
        for (int k = 1; k <= 20 && int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)) != PLAYER_NO_SWING; ++k) {
            W16(HELD, c.holdFrom != 0 && k >= c.holdFrom ? 0x10 : 0);
            Call(UpdateWeaponAttack);
        }
        size_t n = 0;
        for (const Spawned& e : LiveEffects(ram)) n += e.type == 117 ? 1 : 0;
        EXPECT_EQ(n, c.releases);
        EXPECT_EQ(R16(MP), c.mpAfter);
    }
}

// Weapon 13's special move: while the magic button is held inside a hit
// window its frame is held and the player guards, and nothing else happens;
// let go, the swing goes on. Another weapon, or weapon 13's normal swing,
// does not guard.
TEST_F(WeaponMagicTest, WeaponThirteensSpecialMoveGuardsWhileTheMagicButtonIsHeld) {
    auto special = [&](uint8_t id) {
        const uint32_t w = Weapon(id);
        W16(w + 28, 512);
        W16(w + 30, 1024);
        W16(w + 36, 512);
        W16(w + 38, 1024);
        W16(w + 40, 2048);
        W16(w + 42, 1024);
        W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
        W16(MAGIC_GAUGE, 0);
        W8(GUARD, 0);
        return w;
    };
    special(13);
    CallWith(StartWeaponSwing, {SWING_SPECIAL});
    W16(HELD, 0x10);
    Call(UpdateWeaponAttack);  // frame 512, before the window
    EXPECT_EQ(R8(GUARD), 0);
    for (int k = 0; k < 10; ++k) {
        Call(UpdateWeaponAttack);
        EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)), 512) << "held at the window " << k;
        EXPECT_EQ(R8(GUARD), 1) << k;
        EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_HIT_WINDOW)), 1024) << "the window not spent";
        EXPECT_EQ(R8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY), 0);
    }
    W16(HELD, 0);
    Call(UpdateWeaponAttack);
    EXPECT_EQ(R8(GUARD), 0) << "let go";
    EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)), 1024);
    EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_HIT_WINDOW)), 2048) << "the window struck, the next one set";
    int frames = 0;
    while (int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)) != PLAYER_NO_SWING && frames < 20) {
        Call(UpdateWeaponAttack);
        ++frames;
    }
    EXPECT_EQ(frames, 6) << "1536 ... 4096 in steps of 512";

    // Weapon 12 with the same special move, and weapon 13's normal swing.
    for (auto [id, kind] : {std::pair<uint8_t, uint8_t>{12, SWING_SPECIAL}, {13, SWING_NORMAL}}) {
        SCOPED_TRACE(int(id));
        special(id);
        CallWith(StartWeaponSwing, {kind});
        W16(HELD, 0x10);
        Call(UpdateWeaponAttack);
        Call(UpdateWeaponAttack);
        EXPECT_EQ(R8(GUARD), 0);
        EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)), 1024);
    }
}

namespace {

// The bows on the sound system with a bank open (every effect id a tone of
// it): the draw sound is heard as a keyed voice of its effect.
struct BowTest : SoundFixture {
    static constexpr uint32_t BANK_HEADER = 0x80100000;
    void SetUp() override {
        SoundFixture::SetUp();
        const tools::VabBankDef bank = ToneBank(1);
        ASSERT_EQ(OpenBank(bank, BANK_HEADER), 0);
        SetEntry(0, 0);
        for (uint32_t id = 0; id < 255; ++id) SetEffect(id, 0, 0, 0, 60, 5);
        effect_test::ClearEffectPool(ram);
        W32(PLAYER_RECORD + PLAYER_X, uint32_t(MX));
        W32(PLAYER_RECORD + PLAYER_Y, uint32_t(MY));
        W32(PLAYER_RECORD + PLAYER_Z, uint32_t(MZ));
        Ram_Fill(ram, PLAYER_RECORD + PLAYER_DRAWN_ANGLES, 0, 8);
        W16(PLAYER_RECORD + PLAYER_EYE_DROP, 0);
        W16(PLAYER_RECORD + PLAYER_SQUASH, 0);
        W16(PLAYER_RECORD + PLAYER_PARALYSIS, 0);
        for (uint32_t b = 0; b < PLAYER_EQUIPMENT_COUNT; ++b) W8(PLAYER_RECORD + PLAYER_EQUIPMENT + b, PLAYER_NONE);
        W32(ATTACK_BUTTON, 0x20);
        W32(MAGIC_BUTTON, 0x10);
        PlaceWeaponModel(*this);
    }
    // Bow `id`: draws 500 a frame, strength from frame 1000; the point is
    // vertex 3, the aim vertex 2 (the arrow lies along -x).
    void Bow(uint8_t id) {
        const uint32_t w = WeaponRecordAddr(id);
        Ram_Fill(ram, w, 0, WEAPON_RECORD_SIZE);
        W16(w + 28, 500);
        W16(w + 30, 1000);
        W16(w + 58, 3);
        W16(w + 66, 2);
        WeaponViewOffset(*this, w);
        W8(PLAYER_RECORD + PLAYER_WEAPON, id);
        W32(PLAYER_RECORD + PLAYER_WEAPON_RECORD_PTR, w);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 0);
    }
    uint32_t CallWith(HostFunction fn, std::initializer_list<uint32_t> args) { return Core_Call(ram, cpu, fn, args); }
    void Quiet() {
        for (uint32_t sl = 0; sl < SOUND_EFFECT_SLOTS; ++sl) {
            W16(SoundEffectSlotAddr(sl) + SEV_VOICE, 0xFFFF);
            W16(SoundEffectSlotAddr(sl) + SEV_EFFECT, 0xFFFF);
        }
    }
    // The effects keyed on a voice since Quiet().
    std::vector<int> Heard() const {
        std::vector<int> ids;
        for (uint32_t sl = 0; sl < SOUND_EFFECT_SLOTS; ++sl)
            if (SlotEffect(sl) != -1 && SlotVoice(sl) >= 0) ids.push_back(SlotEffect(sl));
        return ids;
    }
};

}  // namespace

// The first frame of the draw takes an arrow of the bow's kind and nocks it
// as an effect of the bow's type (31 for weapon 16 with arrow 117, 30 for
// weapon 17 with arrow 118, 17 higher with ring 59 in either ring byte),
// held (+7 = 99). Without arrows of its kind nothing is taken or nocked.
TEST_F(BowTest, TheDrawNocksAnArrowOfTheBowsKind) {
    struct Case {
        uint8_t bow, ring5, ring6, arrows117, arrows118;
        int type;  // -1 none nocked
    };
    const Case cases[] = {
        {16, 255, 255, 3, 3, 31}, {17, 255, 255, 3, 3, 30}, {16, 59, 255, 3, 0, 48}, {16, 255, 59, 3, 0, 48},
        {17, 59, 255, 0, 3, 47},  {17, 58, 57, 0, 3, 30},   {16, 255, 255, 0, 5, -1}, {17, 255, 255, 5, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bow) + " rings " + std::to_string(c.ring5) + "/" + std::to_string(c.ring6));
        effect_test::ClearEffectPool(ram);
        W8(RINGS, c.ring5);
        W8(RINGS + 1, c.ring6);
        W8(INVENTORY + 117, c.arrows117);
        W8(INVENTORY + 118, c.arrows118);
        Bow(c.bow);
        W32(ARROW_SLOT, 0x12345678);
        CallWith(StartWeaponSwing, {SWING_NORMAL});
        W16(HELD, 0x20);
        Call(UpdateWeaponAttack);
        const uint32_t arrow = R32(ARROW_SLOT);
        const bool own117 = c.bow == 16;
        if (c.type < 0) {
            EXPECT_EQ(arrow, 0u) << "nothing nocked";
            EXPECT_EQ(R8(INVENTORY + 117), c.arrows117);
            EXPECT_EQ(R8(INVENTORY + 118), c.arrows118);
            EXPECT_TRUE(LiveEffects(ram).empty());
            continue;
        }
        ASSERT_NE(arrow, 0u);
        EXPECT_EQ(R8(arrow + EFFECT_TYPE), c.type);
        EXPECT_EQ(R8(arrow + 7), 99) << "held";
        EXPECT_EQ(R8(INVENTORY + 117), own117 ? c.arrows117 - 1 : c.arrows117);
        EXPECT_EQ(R8(INVENTORY + 118), own117 ? c.arrows118 : c.arrows118 - 1);
        EXPECT_EQ(LiveEffects(ram).size(), 1u);
        // Only on the first frame of the draw.
        Call(UpdateWeaponAttack);
        EXPECT_EQ(LiveEffects(ram).size(), 1u);
        EXPECT_EQ(R32(ARROW_SLOT), arrow);
    }
}

// The draw: the frame goes up by +28 a frame to at most 4095; the weapon
// gauge is 0 below +30 and (frame - +30) x 5000 / (4095 - +30) from it on;
// weapon 16 plays sound 3 on each frame at or past +30 that begins with the
// gauge at 0 (here the frames 1000 and 1500), weapon 17 never. The held
// arrow lies at the bow's point (vertex +58) turned from vertex +66 to it.
// Let go, the arrow is loosed along that line at gauge x 900 / 5000 with
// 50 frames to live, and the bow plays its release: 400 a frame until the
// frame passes 4095.
TEST_F(BowTest, TheDrawsStrengthSoundAndTheLoose) {
    for (uint8_t bow : {16, 17}) {
        for (int drawn : {3, 5, 12}) {  // frames of the draw after the first
            SCOPED_TRACE(std::to_string(bow) + " drawn " + std::to_string(drawn));
            effect_test::ClearEffectPool(ram);
            W8(INVENTORY + 117, 9);
            W8(INVENTORY + 118, 9);
            Bow(bow);
            CallWith(StartWeaponSwing, {SWING_NORMAL});
            W16(HELD, 0x20);
            const auto tip = WeaponPoint(3, MX, MY, MZ);
            int32_t frame = 0, gauge = 0;
            std::vector<int> soundsAt;
            uint32_t arrow = 0;
            for (int k = 0; k <= drawn; ++k) {
                const bool fromZero = gauge == 0;
                frame = std::min(frame + 500, 4095);
                gauge = frame < 1000 ? 0 : (frame - 1000) * 5000 / (4095 - 1000);
                Quiet();
                Call(UpdateWeaponAttack);
                arrow = R32(ARROW_SLOT);
                ASSERT_NE(arrow, 0u);
                EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)), frame) << k;
                EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE), gauge) << k;
                const std::vector<int> want = bow == 16 && frame >= 1000 && fromZero ? std::vector<int>{3} : std::vector<int>{};
                EXPECT_EQ(Heard(), want) << k;
                if (!want.empty()) soundsAt.push_back(frame);
                EXPECT_EQ(int32_t(R32(arrow + 20)), tip[0]) << k;
                EXPECT_EQ(int32_t(R32(arrow + 24)), tip[1]) << k;
                EXPECT_EQ(int32_t(R32(arrow + 28)), tip[2]) << k;
                EXPECT_EQ(R16(arrow + 36), 0u) << "level";
                EXPECT_EQ(R16(arrow + 38), 1024u) << "heading -x, from vertex 2 to vertex 3";
                EXPECT_EQ(R8(arrow + 7), 99);
            }
            if (bow == 16 && drawn >= 3) {
                EXPECT_EQ(soundsAt, (std::vector<int>{1000, 1500}));
            }
            // Let go.
            W16(HELD, 0);
            frame = std::min(frame + 500, 4095);
            gauge = frame < 1000 ? 0 : (frame - 1000) * 5000 / (4095 - 1000);
            Call(UpdateWeaponAttack);
            EXPECT_EQ(R8(arrow + 7), 0) << "loosed";
            const int32_t speed = gauge * 900 / 5000;
            EXPECT_NEAR(int16_t(R16(arrow + 52)), -speed, 1);
            EXPECT_NEAR(int16_t(R16(arrow + 54)), 0, 1);
            EXPECT_NEAR(int16_t(R16(arrow + 56)), 0, 1);
            EXPECT_EQ(int16_t(R16(arrow + 14)), 50);
            EXPECT_EQ(R16(arrow + 64), uint16_t(uint32_t(tip[1])));
            EXPECT_EQ(R8(PLAYER_RECORD + PLAYER_SWING_KIND), SWING_SPECIAL);
            EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)), 0);
            int release = 0;
            while (int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)) != PLAYER_NO_SWING && release < 20) {
                ++release;
                Call(UpdateWeaponAttack);
                if (release < 11) {
                    EXPECT_EQ(int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)), 400 * release);
                }
            }
            EXPECT_EQ(release, 11) << "400 a frame past 4095";
            EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE), 0u);
            // Idle: the gauge and the recovery count stay 0.
            W8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY, 7);
            W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 99);
            Call(UpdateWeaponAttack);
            EXPECT_EQ(R8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY), 0);
            EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE), 0u);
        }
    }
}

// The reach probe follows the base yaw and takes at most four steps of a
// quarter of the reach (1600: 400 a step): an enemy that only a fifth step
// would find is not struck. The swing's end drops the magic charges.
TEST_F(WeaponTest, TheProbeFollowsTheYawForFourStepsOnly) {
    const int32_t r = int16_t(R16(slot + ENEMY_RADIUS));
    struct Case {
        int16_t yaw;
        int32_t dx, dz;
        bool struck;
    };
    const Case cases[] = {
        {1024, -1200, 0, true},              // facing -x
        {1024, 1200, 0, false},              // behind
        {0, 0, 1600 + 400 + r, true},        // the fourth step's reach
        {0, 0, 2000 + 400 + r - 100, false}, // only a fifth step's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " at " << c.dx << ", " << c.dz);
        W32(slot + ENEMY_X, uint32_t(PX + c.dx));
        W32(slot + ENEMY_Z, uint32_t(PZ + c.dz));
        W16(slot + ENEMY_HP, 30000);
        W16(PLAYER_RECORD + PLAYER_YAW, uint16_t(c.yaw));
        W16(PLAYER_RECORD + PLAYER_DRAWN_ANGLES + 2, uint16_t(c.yaw));
        W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
        W8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY, 0);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        g_hookCalls.clear();
        CallWith(StartWeaponSwing, {SWING_NORMAL});
        W8(PLAYER_RECORD + PLAYER_WEAPON_MAGIC_CHARGES, 3);
        SwingFrames();
        EXPECT_EQ(Hits(), c.struck ? 1u : 0u);
        EXPECT_EQ(R8(PLAYER_RECORD + PLAYER_WEAPON_MAGIC_CHARGES), 0) << "dropped at the swing's end";
    }
}

// The hit window's test is start <= frame < start + step on the frame after
// its step: a window starting at frame 0 is never met. The strike hands the
// attack values to the damage in their order.
TEST_F(WeaponTest, AWindowAtFrameZeroIsNeverMetAndTheAttackValuesKeepTheirOrder) {
    W16(WeaponRecordAddr(0) + WEAPON_WINDOW, 0);
    W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
    g_hookCalls.clear();
    CallWith(StartWeaponSwing, {SWING_NORMAL});
    SwingFrames();
    EXPECT_EQ(Hits(), 0u);
    W16(WeaponRecordAddr(0) + WEAPON_WINDOW, 1024);
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        for (uint32_t i = 0; i < 8; ++i) W16(PLAYER_RECORD + PLAYER_ATTACK + 2 * i, i == k ? 10 : 0);
        for (uint32_t i = 0; i < 8; ++i) W16(EnemyTypeAddr(0) + ENEMY_TYPE_DEFENCE + 2 * i, uint16_t(i == k ? 0 : 50));
        W16(slot + ENEMY_HP, 30000);
        W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
        W8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY, 0);
        CallWith(StartWeaponSwing, {SWING_NORMAL});
        SwingFrames();
        // Element k alone carries the attack, against no defence: 272 as
        // above. The attack on any other element would meet a defence of
        // 50: 0 + 352 x 352 / 1600 = 77, a damage of (77 + 128) >> 4 = 12.
        EXPECT_EQ(30000 - R16(slot + ENEMY_HP), 272);
    }
}

// A swing's start by its kind: the special move (1) takes its window from
// +38 and its sound frame from +46; a swing begun with both gauges at 5000
// is a power swing with the charges of +5; the byte at 0x8019B560 := 0.
TEST_F(WeaponTest, TheSwingsStartByItsKind) {
    const uint32_t w = WeaponRecordAddr(0);
    W16(w + 30, 1111);
    W16(w + 44, 2222);
    W16(w + 38, 3333);
    W16(w + 46, 444);
    W8(w + 5, 7);
    const struct {
        uint32_t kind;
        uint16_t gauge, magic;
        uint16_t window, sound;
        uint8_t power, charges;
    } cases[] = {
        {SWING_NORMAL, 5000, 5000, 1111, 2222, 1, 7},
        {1, 5000, 5000, 3333, 444, 1, 7},
        {1, 5000, 4999, 3333, 444, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " magic " << c.magic);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        W16(0x8019B4DE, c.gauge);
        W16(0x8019B4E2, c.magic);
        W8(0x8019B562, 0);
        W8(0x8019B560, 9);
        CallWith(StartWeaponSwing, {c.kind});
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_HIT_WINDOW), c.window);
        EXPECT_EQ(R16(PLAYER_RECORD + PLAYER_SWING_SOUND_FRAME), c.sound);
        EXPECT_EQ(R8(PLAYER_RECORD + PLAYER_POWER_SWING), c.power);
        EXPECT_EQ(R8(0x8019B562), c.charges);
        EXPECT_EQ(R8(0x8019B560), 0);
    }
}

// A weapon magic needs MP of at least its cost: exactly the cost releases
// it and, on the first release, pays it and empties the magic gauge.
TEST_F(WeaponTest, AWeaponMagicReleasesWithExactlyItsCost) {
    constexpr uint32_t SPELL = 41;
    W16(SpellRecordAddr(SPELL) + 22, 12);
    const struct {
        uint16_t mp;
        uint32_t pays;
        bool released;
        uint16_t mpAfter;
    } cases[] = {{12, 1, true, 0}, {11, 1, false, 11}, {12, 0, true, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "MP " << c.mp << " pays " << c.pays);
        W16(0x8019B4DC, c.mp);
        W16(0x8019B4E2, 5000);
        W32(0x8019B540, 0);
        CallWith(CheckHasWeaponMagic, {SPELL, c.pays, 0});
        EXPECT_EQ(R32(0x8019B540), c.released ? SpellRecordAddr(SPELL) : 0u);
        EXPECT_EQ(R16(0x8019B4DC), c.mpAfter);
        EXPECT_EQ(R16(0x8019B4E2), c.released && c.pays ? 0 : 5000);
    }
}

// The swing sound at its bounds, heard in the sound-effect slots: a sound
// frame of 0 is never met (the first frame is already one step on), and a
// special move's sound repeats every +50 frames while the sound frame is below
// its last sound +48, so a repeat landing on the last sound plays once more and
// then no more. The frame runs 256, 512, ... (step 256).
TEST_F(WeaponTest, TheSwingSoundRepeatsUpToItsLastSound) {
    g_VoicePlatform = {[](const VoiceAttr&) {}, [](int, uint32_t) {}, [](int, int32_t) {}, [](int) -> uint16_t { return 0; },
                       []() -> uint32_t { return 0; }};
    W8(PLAYER_RECORD + PLAYER_OPTION_SOUND, 1);
    constexpr uint32_t SOUND = 21;
    const uint32_t w = WeaponRecordAddr(0);
    W8(w + 0, SOUND);
    W16(SoundEffectDefAddr(SOUND) + SED_BANK, 70);
    W16(SoundBankEntryAddr(70) + SBE_VAB, 3);
    // The special move: step +36, one window at +38 = +40 past the sounds.
    W16(w + 36, 256);
    W16(w + 38, 3840);
    W16(w + 40, 3840);
    W16(w + 42, 0);
    const struct {
        const char* what;
        uint32_t kind;
        uint16_t first, last, repeat;
        std::vector<int> heard;  // frames (updates) that play it
    } cases[] = {
        {"normal swing, sound frame 0", 0, 0, 0, 0, {}},
        {"normal swing, sound frame 256", 0, 256, 0, 0, {1}},
        {"special, 512 to 1024 every 256", 1, 512, 1024, 256, {2, 3, 4}},
        {"special, 512 to 1023 every 256", 1, 512, 1023, 256, {2, 3, 4}},
        {"special, 512 to 1025 every 256", 1, 512, 1025, 256, {2, 3, 4, 5}},
        {"special, sound frame 0", 1, 0, 512, 256, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        W16(w + 44, c.first);
        W16(w + 46, c.first);
        W16(w + 48, c.last);
        W16(w + 50, c.repeat);
        W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
        W8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY, 0);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        CallWith(StartWeaponSwing, {c.kind});
        std::vector<int> playedAt;
        for (int frame = 1; frame <= 20 && int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)) != PLAYER_NO_SWING; ++frame) {
            for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k) {
                W16(SoundEffectSlotAddr(k) + SEV_VOICE, uint16_t(-1));
                W16(SoundEffectSlotAddr(k) + SEV_EFFECT, 0xFFFF);
            }
            Call(UpdateWeaponAttack);
            for (uint32_t k = 0; k < SOUND_EFFECT_SLOTS; ++k) {
                if (R16(SoundEffectSlotAddr(k) + SEV_EFFECT) == SOUND) playedAt.push_back(frame);
            }
        }
        EXPECT_EQ(playedAt, c.heard);
    }
    Voice_ResetPlatformOps();
}

// The reach probe follows the pitch: (0, 0, 1600) turned by the x rotation
// of -pitch, whose rows (0, c, -s), (0, s, c) give it a y part of
// 1600 x sin(pitch), so a pitch of -512 (an eighth of a turn) rises (y is
// negative upward) and +512 sinks. Each of the four steps is a quarter, its
// vertical part stretched by (3600 - 1600) / 1800. An enemy high up on that
// line is struck at -512 only, one as far below at +512 only.
TEST_F(WeaponTest, TheProbeFollowsThePitch) {
    // sin and cos of 512: 2896 / 4096.
    const int32_t ahead = 4 * ((1600 * 2896 >> 12) / 4);
    const int32_t rise = 4 * (int32_t(int64_t(1600 * 2896 >> 12) * 2000 / 1800) / 4);
    const struct {
        int16_t pitch;
        int32_t above;  // the enemy's feet above the player's
        bool struck;
    } cases[] = {
        {-512, 800 + rise, true},
        {0, 800 + rise, false},
        {512, 800 + rise, false},
        {512, 800 - rise, true},
        {-512, 800 - rise, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", the enemy " << c.above << " above");
        W32(slot + ENEMY_X, uint32_t(PX));
        W32(slot + ENEMY_Y, uint32_t(FLOOR_Y - c.above));
        W32(slot + ENEMY_Z, uint32_t(PZ + ahead));
        W16(slot + ENEMY_HP, 30000);
        W16(PLAYER_RECORD + PLAYER_PITCH, uint16_t(c.pitch));
        W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
        W8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY, 0);
        W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
        g_hookCalls.clear();
        CallWith(StartWeaponSwing, {SWING_NORMAL});
        // The probe builds its vectors on the stack: leftovers of earlier
        // calls there must not steer it.
        Ram_Fill(ram, cpu[SP] - 1024, 0x37, 1024);
        SwingFrames();
        EXPECT_EQ(Hits(), c.struck ? 1u : 0u);
    }
    W16(PLAYER_RECORD + PLAYER_PITCH, 0);
}

// A special move's windows before the last strike with a quarter of the
// gauge held at the start and no hit point (no push); the final window
// strikes with all of it from the hit point (x, y - 1000, z): an enemy of
// weight 0 straight ahead whose middle is level with that point is pushed
// straight on, along +z only.
TEST_F(WeaponTest, TheEarlyWindowsStrikeAtAQuarterAndTheFinalPushesFromItsHitPoint) {
    W8(EnemyTypeAddr(0) + ENEMY_TYPE_WEIGHT, 0);
    W16(slot + ENEMY_HEIGHT, 2000);
    const uint32_t w = WeaponRecordAddr(0);
    W16(w + WEAPON_SPECIAL_STEP, 256);
    W16(w + WEAPON_SPECIAL_WINDOW, 1024);
    W16(w + WEAPON_SPECIAL_LAST_WINDOW, 2048);
    W16(w + WEAPON_SPECIAL_REPEAT, 1024);
    W16(w + WEAPON_SPECIAL_SOUND_FRAME, 5000);
    W16(w + WEAPON_SOUND_FRAME, 5000);
    auto velocity = [&] {
        return std::vector<int16_t>{int16_t(R16(slot + ENEMY_VELOCITY)), int16_t(R16(slot + ENEMY_VELOCITY + 2)),
                                    int16_t(R16(slot + ENEMY_VELOCITY + 4))};
    };
    Ram_Fill(ram, slot + ENEMY_VELOCITY, 0, 6);
    W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 5000);
    CallWith(StartWeaponSwing, {SWING_SPECIAL});
    Ram_Fill(ram, cpu[SP] - 1024, 0x37, 1024);
    uint16_t hp = R16(slot + ENEMY_HP);
    while (int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)) < 1024) Call(UpdateWeaponAttack);
    const int early = hp - R16(slot + ENEMY_HP);
    EXPECT_GT(early, 0);
    EXPECT_EQ(velocity(), (std::vector<int16_t>{0, 0, 0})) << "no hit point, no push";
    hp = R16(slot + ENEMY_HP);
    Ram_Fill(ram, cpu[SP] - 1024, 0x37, 1024);
    SwingFrames();
    const int last = hp - R16(slot + ENEMY_HP);
    const std::vector<int16_t> push = velocity();
    EXPECT_EQ(push[0], 0);
    EXPECT_EQ(push[1], 0);
    EXPECT_GT(push[2], 0);
    // A normal swing from a quarter gauge strikes as the early window did.
    W16(PLAYER_RECORD + PLAYER_WEAPON_GAUGE, 1250);
    W8(PLAYER_RECORD + PLAYER_WEAPON_RECOVERY, 0);
    hp = R16(slot + ENEMY_HP);
    CallWith(StartWeaponSwing, {SWING_NORMAL});
    SwingFrames();
    EXPECT_EQ(early, hp - R16(slot + ENEMY_HP));
    EXPECT_LT(early, last);
}

// The special move's spell at each window: only the last window's release
// pays (magic gauge 0, MP less its cost), one landing exactly on the last
// window frame included.
TEST_F(WeaponMagicTest, TheSpecialMovesSpellPaysAtItsLastWindowOnly) {
    ClearPool();
    const uint32_t w = Weapon(5);
    W8(w + 4, 44);
    W16(w + 36, 256);
    W16(w + 38, 1024);
    W16(w + 40, 2048);
    W16(w + 42, 512);
    W16(MP, 50);
    W16(MAGIC_GAUGE, 4000);
    CallWith(StartWeaponSwing, {SWING_SPECIAL});
    std::vector<uint16_t> mp, gauge;
    for (int k = 0; k < 20 && int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME)) != PLAYER_NO_SWING; ++k) {
        Call(UpdateWeaponAttack);
        const int16_t f = int16_t(R16(PLAYER_RECORD + PLAYER_SWING_FRAME));
        if (f == 1024 || f == 1536 || f == 2048) {
            mp.push_back(R16(MP));
            gauge.push_back(R16(MAGIC_GAUGE));
        }
    }
    EXPECT_EQ(mp, (std::vector<uint16_t>{50, 50, 45}));
    EXPECT_EQ(gauge, (std::vector<uint16_t>{4000, 4000, 0}));
    size_t n = 0;
    for (const Spawned& e : LiveEffects(ram)) n += e.type == 117 ? 1 : 0;
    EXPECT_EQ(n, 3u) << "released at each of the three windows";
}

// The weapon point's roll is the drawn roll plus the weapon's +64: the
// same sum from either gives the same point, and a roll moves a point off
// the view axis.
TEST_F(WeaponMagicTest, TheWeaponPointsRollIsTheDrawnRollPlusTheWeapons) {
    const uint32_t w = Weapon(5);
    const uint32_t out = 0x80105000;
    auto point = [&](int16_t roll, int16_t own) {
        W16(PLAYER_RECORD + PLAYER_DRAWN_ANGLES + 4, uint16_t(roll));
        W16(w + 64, uint16_t(own));
        CallWith(GetWeaponPoint, {2, out});
        return std::vector<int32_t>{int32_t(R32(out)), int32_t(R32(out + 4)), int32_t(R32(out + 8))};
    };
    const auto p = WeaponPoint(2, MX, MY, MZ);
    EXPECT_EQ(point(0, 0), (std::vector<int32_t>{p[0], p[1], p[2]}));
    const std::vector<int32_t> rolled = point(1024, 0);
    EXPECT_NE(rolled, point(0, 0));
    EXPECT_EQ(point(0, 1024), rolled);
    EXPECT_EQ(point(300, 724), rolled);
    EXPECT_EQ(point(-100, 1124), rolled);
}

// A melee swing's sound is keyed at volume 80 on both sides.
TEST_F(BowTest, AMeleeSwingsSoundIsKeyedAtEighty) {
    const uint32_t w = WeaponRecordAddr(5);
    Ram_Fill(ram, w, 0, WEAPON_RECORD_SIZE);
    W8(w + 0, 7);
    W8(w + 3, 255);
    W8(w + 4, 255);
    W16(w + 28, 256);
    W16(w + 30, 5000);
    W16(w + 44, 256);
    W8(PLAYER_RECORD + PLAYER_WEAPON, 5);
    W32(PLAYER_RECORD + PLAYER_WEAPON_RECORD_PTR, w);
    W16(PLAYER_RECORD + PLAYER_SWING_FRAME, uint16_t(PLAYER_NO_SWING));
    Quiet();
    W8(KEY_ON_PARAMS_ADDR + KP_VOLUME, 0xEE);
    W8(KEY_ON_PARAMS_ADDR + KP_PAN, 0xEE);
    CallWith(StartWeaponSwing, {SWING_NORMAL});
    Call(UpdateWeaponAttack);
    EXPECT_EQ(Heard(), std::vector<int>{7});
    EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_VOLUME), 80);
    EXPECT_EQ(R8(KEY_ON_PARAMS_ADDR + KP_PAN), 64) << "centred";
}
