// The weapon swing: a press runs the frame from 0 to -1 in ceil(4096 /
// step) frames and its one hit window strikes the enemy the swing faces
// once (also with steps that carry the last frame onto the spent window's
// mark, where the console struck again), with the gauge filled before it
// as the hit's multiplier; an enemy behind the
// player is not struck. A step of 0, which on the console never ended the
// swing (and so locked the menu), ends it at once and the next press
// swings again; a special move whose windows are 0 frames apart divides
// nothing. The gauge refill rate over its statistic and divisor.
#include <string>
#include <vector>

#include "console/sound/voice_flush.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "core/call.h"
#include "game/objects/enemy.h"
#include "game/objects/enemy_damage.h"
#include "game/player/controller.h"
#include "game/player/player_record.h"
#include "game/player/weapon.h"
#include "tests/game/objects/enemy_fixture.h"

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
    for (uint16_t step : {256, 300, 904, 905, 1000, 2000, 4096}) {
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
    const uint32_t attack[8] = {10}, defence[8] = {};
    EXPECT_EQ(lost[0], Enemy_HitDamage(12, attack, defence, 5000));
    EXPECT_EQ(lost[1], Enemy_HitDamage(12, attack, defence, 1250));
    EXPECT_LT(lost[1], lost[0]);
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

}  // namespace
