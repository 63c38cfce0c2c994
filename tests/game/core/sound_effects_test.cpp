// Sound effects: the effect table and its skips, the ten tracked slots and
// their give-way rule, the platform's playing states, the listener, and
// positional loudness and pan against a double-precision model of the rule.
#include <cmath>
#include <set>

#include "console/geometry/fixed_math.h"
#include "game/core/map_grid.h"
#include "tests/game/core/sound_fixture.h"

namespace {

constexpr uint32_t BANK_HEADER = 0x80100000;
constexpr uint32_t POSITION = 0x80110000;
constexpr uint32_t ANGLES = 0x80110020;
constexpr int PROGRAMS = 12;

struct EffectsTest : SoundFixture {
    int32_t vab = -1;
    void SetUp() override {
        SoundFixture::SetUp();
        // Twelve programs of one tone each, centre note 60, keys 0-127.
        vab = OpenBank(ToneBank(PROGRAMS), BANK_HEADER);
        ASSERT_EQ(vab, 0);
        SetEntry(0, int16_t(vab));
        // Effect i plays program i - 1 of bank entry 0 at note 60.
        for (uint32_t id = 1; id <= 11; ++id) SetEffect(id, 0, int16_t(id - 1), 0, 60, 5);
    }
    void Play(uint32_t id, uint32_t left = 100, uint32_t right = 100, int32_t offset = 0) {
        Run(PlaySoundEffect, {id, left, right, uint32_t(offset)});
    }
    // The slot that holds effect id, or -1.
    int SlotOf(uint32_t id) const {
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s)
            if (SlotEffect(s) == int16_t(id) && SlotVoice(s) != -1) return int(s);
        return -1;
    }
    int FreeSlots() const {
        int n = 0;
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) n += SlotVoice(s) == -1;
        return n;
    }
    uint8_t KeyOnVolume() const { return R8(KEY_ON_PARAMS_ADDR + KP_VOLUME); }
    uint8_t KeyOnPan() const { return R8(KEY_ON_PARAMS_ADDR + KP_PAN); }
    void Listener(int32_t x, int32_t y, int32_t z, int16_t heading, uint16_t layer) {
        W32(LISTENER_X, uint32_t(x));
        W32(LISTENER_Y, uint32_t(y));
        W32(LISTENER_Z, uint32_t(z));
        W16(LISTENER_HEADING, uint16_t(heading));
        W16(LISTENER_LAYER, layer);
    }
    void At(int32_t x, int32_t y, int32_t z) {
        W32(POSITION, uint32_t(x));
        W32(POSITION + 4, uint32_t(y));
        W32(POSITION + 8, uint32_t(z));
    }
};

TEST_F(EffectsTest, InitialisesTheSlotsAndKeysAnEffectAtItsNote) {
    for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) EXPECT_EQ(SlotVoice(s), -1);
    struct Case {
        int16_t base;
        int32_t offset;
        uint16_t note;
    } cases[] = {{60, 0, 60}, {60, 12, 72}, {60, -70, 0}, {100, 40, 127}};
    for (const Case& c : cases) {
        SetEffect(4, 0, 3, 0, c.base, 5);
        Play(4, 90, 90, c.offset);
        const int s = SlotOf(4);
        ASSERT_GE(s, 0) << c.base << " " << c.offset;
        const int16_t v = SlotVoice(uint32_t(s));
        ASSERT_GE(v, 0);
        EXPECT_EQ(R16(VoiceRecordAddr(v) + VR_NOTE), c.note) << c.base << " " << c.offset;
        EXPECT_EQ(R16(VoiceRecordAddr(v) + VR_PROGRAM), 3);
        EXPECT_EQ(R16(VoiceRecordAddr(v) + VR_VAB), uint16_t(vab));
        EXPECT_TRUE(KeyOnMask() & (1u << v));
    }
}

TEST_F(EffectsTest, SkipsWithoutTakingASlot) {
    struct Case {
        const char* what;
        uint32_t id;
        int16_t bank, entryVab;
        uint8_t option;
    } cases[] = {
        {"option off", 2, 0, 0, 0},         {"no sound", 255, 0, 0, 1},
        {"no bank", 2, -1, 0, 1},           {"bank absent", 2, 0, -1, 1},
        {"bank loading", 2, 0, 254, 1},     {"bank index past the table", 2, 200, 0, 1},
    };
    for (const Case& c : cases) {
        SetEffect(c.id, c.bank, 1, 0, 60, 5);
        SetEntry(0, c.entryVab);
        W8(PLAYER_RECORD + PLAYER_OPTION_SOUND, c.option);
        W32(KEY_ON_MASK_ADDR, 0);
        W32(KEY_ON_MASK_ADDR + 8, 0);
        Play(c.id);
        EXPECT_EQ(FreeSlots(), 10) << c.what;
        EXPECT_EQ(KeyOnMask(), 0u) << c.what;
        EXPECT_EQ(g_SoundRec.playingQueries, 0) << c.what << ": not even a slot was looked for";
    }
}

TEST_F(EffectsTest, TheEleventhEffectTakesTheLowestPriorityFirstOnATie) {
    const uint16_t priority[10] = {5, 3, 7, 2, 9, 2, 8, 6, 4, 5};
    for (uint32_t id = 1; id <= 10; ++id) SetEffect(id, 0, int16_t(id - 1), 0, 60, priority[id - 1]);
    // Started in one frame: the platform hears every voice at once.
    g_SoundRec.playing = 0xFFFFFF;
    for (uint32_t id = 1; id <= 10; ++id) Play(id);
    // Every slot's voice still plays on the platform.
    uint32_t voices = 0;
    for (uint32_t s = 0; s < 10; ++s) {
        ASSERT_NE(SlotVoice(s), -1);
        EXPECT_EQ(SlotEffect(s), int16_t(s + 1));
        voices |= 1u << SlotVoice(s);
    }
    g_SoundRec.playing = voices;
    W32(KEY_OFF_MASK_ADDR, 0);
    W32(KEY_OFF_MASK_ADDR + 8, 0);
    // Priority 2 first appears in slot 3 (effect 4).
    const int16_t giving = SlotVoice(3);
    const uint32_t slot = Run(AllocSoundEffectVoice, {11});
    EXPECT_EQ(slot, SoundEffectSlotAddr(3));
    EXPECT_EQ(SlotVoice(3), -1);
    EXPECT_EQ(KeyOffMask(), 1u << giving) << "the effect that gave way is keyed off";
    // Played for real, the eleventh lands there and the others stay.
    SetEffect(4, 0, 3, 0, 60, 2);
    Play(11);
    EXPECT_EQ(SlotEffect(3), 11);
    EXPECT_NE(SlotVoice(3), -1);
    for (uint32_t s = 0; s < 10; ++s) {
        if (s != 3) {
            EXPECT_EQ(SlotEffect(s), int16_t(s + 1)) << s;
        }
    }
}

// The ten slots end where the effect table begins (0x8019AA64 + 10 x 4 =
// 0x8019AA8C): effect 0's record right after them is no slot, neither free
// (its bank -1 reads like a free voice), nor holding the effect (its program
// is the new effect's number), nor a voice that stopped. On a tie of
// priorities the first slot gives way.
TEST_F(EffectsTest, TheSlotsAreTenAndEffectZerosRecordIsNoneOfThem) {
    constexpr uint32_t SLOT_0 = 0x8019AA64, EFFECT_0 = 0x8019AA8C;
    SetEffect(0, -1, 11, 0, 60, 5);
    g_SoundRec.playing = 0xFFFFFF;
    for (uint32_t id = 1; id <= 10; ++id) Play(id);
    uint32_t voices = 0;
    for (uint32_t s = 0; s < 10; ++s) voices |= 1u << SlotVoice(s);
    g_SoundRec.playing = voices;
    // Effects 1-11 all have priority 5.
    EXPECT_EQ(Run(AllocSoundEffectVoice, {11}), SLOT_0);
    Play(11);
    EXPECT_EQ(SlotEffect(0), 11);
    EXPECT_NE(SlotVoice(0), -1);
    EXPECT_EQ(int16_t(R16(EFFECT_0)), -1);
    EXPECT_EQ(int16_t(R16(EFFECT_0 + 2)), 11);
    // Effect 0 plays from bank entry 0: a refresh with no voice playing
    // frees the ten slots and leaves its bank.
    SetEffect(0, 0, 0, 0, 60, 5);
    g_SoundRec.playing = 0;
    Run(RefreshSoundEffectVoices);
    EXPECT_EQ(FreeSlots(), 10);
    EXPECT_EQ(int16_t(R16(EFFECT_0)), 0);
    Play(0);
    EXPECT_EQ(SlotOf(0), 0) << "effect 0 still plays";
}

TEST_F(EffectsTest, TheSameEffectRestartsInItsOwnSlot) {
    g_SoundRec.playing = 0xFFFFFF;
    for (uint32_t id = 1; id <= 10; ++id) Play(id);
    uint32_t voices = 0;
    for (uint32_t s = 0; s < 10; ++s) voices |= 1u << SlotVoice(s);
    g_SoundRec.playing = voices;
    const int16_t old = SlotVoice(6);
    W32(KEY_OFF_MASK_ADDR, 0);
    W32(KEY_OFF_MASK_ADDR + 8, 0);
    EXPECT_EQ(Run(AllocSoundEffectVoice, {7}), SoundEffectSlotAddr(6));
    EXPECT_EQ(KeyOffMask(), 1u << old);
    Play(7);
    EXPECT_EQ(SlotEffect(6), 7);
    EXPECT_NE(SlotVoice(6), -1);
    // With a free slot the same effect does not look for its old one.
    g_SoundRec.playing = 0;
    Play(7);
    EXPECT_EQ(SlotOf(7), 0) << "the first free slot";
}

TEST_F(EffectsTest, SlotsOfVoicesThatStoppedAreFreed) {
    g_SoundRec.playing = 0xFFFFFF;
    for (uint32_t id = 1; id <= 4; ++id) Play(id);
    for (uint32_t s = 0; s < 4; ++s) ASSERT_NE(SlotVoice(s), -1);
    // Voices of slots 0 and 2 still play; slot 3 holds a voice number the
    // platform does not have.
    g_SoundRec.playing = (1u << SlotVoice(0)) | (1u << SlotVoice(2)) | (1u << 30);
    W16(SoundEffectSlotAddr(3) + SEV_VOICE, 30);
    const uint32_t sp = cpu[SP];
    const uint32_t playing = g_SoundRec.playing;
    Run(RefreshSoundEffectVoices);
    EXPECT_EQ(cpu[SP], sp);
    EXPECT_NE(SlotVoice(0), -1);
    EXPECT_EQ(SlotVoice(1), -1);
    EXPECT_NE(SlotVoice(2), -1);
    EXPECT_EQ(SlotVoice(3), -1);
    EXPECT_EQ(g_SoundRec.playingQueries, 5) << "four key-ons and this refresh asked the platform";
    // The answers were kept as 24 bytes on the console stack below sp.
    const auto answers = ReadBytes(sp - 24, 24);
    for (int v = 0; v < VOICE_MAX; ++v) EXPECT_EQ(answers[size_t(v)], (playing >> v) & 1) << v;
}

TEST_F(EffectsTest, AStopKeysOffOnlyTheToneAndNoteItStarted) {
    g_SoundRec.playing = 0xFFFFFF;
    Play(5);
    const int16_t plain = SlotVoice(0);
    Play(6, 100, 100, 5);  // started five semitones up
    const int16_t shifted = SlotVoice(1);
    W32(KEY_OFF_MASK_ADDR, 0);
    W32(KEY_OFF_MASK_ADDR + 8, 0);
    Run(StopSoundEffectVoice, {SoundEffectSlotAddr(0)});
    Run(StopSoundEffectVoice, {SoundEffectSlotAddr(1)});
    EXPECT_EQ(KeyOffMask(), 1u << plain) << "the shifted note does not match its base note and keeps sounding";
    EXPECT_NE(shifted, plain);
}

TEST_F(EffectsTest, ListenerTakesPositionLayerAndAngles) {
    // Cell (3, 4): lower floor 10, upper 30; y = -3840 stands on the upper.
    W8(MapCellAddr(3, 4) + MAP_LOWER_LAYER + LAYER_HEIGHT, 10);
    W8(MapCellAddr(3, 4) + MAP_UPPER_LAYER + LAYER_HEIGHT, 30);
    const int32_t pos[4] = {3 * 2048 + 100, -3840, 4 * 2048 + 7, 0x1234};
    for (int i = 0; i < 4; ++i) W32(POSITION + 4 * uint32_t(i), uint32_t(pos[i]));
    W32(POSITION + 16, 0x55555555);  // whatever follows the record is not part of it
    const int16_t ang[4] = {10, 900, -3, 77};
    for (int i = 0; i < 4; ++i) W16(ANGLES + 2 * uint32_t(i), uint16_t(ang[i]));
    Run(UpdateSoundListener, {POSITION, ANGLES});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(int32_t(R32(LISTENER_POSITION + 4 * uint32_t(i))), pos[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(int16_t(R16(LISTENER_ANGLES + 2 * uint32_t(i))), ang[i]);
    EXPECT_EQ(R16(LISTENER_LAYER), MAP_UPPER_LAYER);
    // 1 unit lower (level 29) is the lower floor; no angles keeps the angles.
    W32(POSITION + 4, uint32_t(-3700));
    Run(UpdateSoundListener, {POSITION, 0});
    EXPECT_EQ(R16(LISTENER_LAYER), MAP_LOWER_LAYER);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(int16_t(R16(0x8019A64A + 2 * uint32_t(i))), ang[i]) << i;
    // No position keeps the position and layer.
    W16(ANGLES + 2, 5);
    Run(UpdateSoundListener, {0, ANGLES});
    EXPECT_EQ(int32_t(R32(LISTENER_Y)), -3700);
    EXPECT_EQ(R16(LISTENER_LAYER), MAP_LOWER_LAYER);
    EXPECT_EQ(int16_t(R16(LISTENER_HEADING)), 5);
}

// ---- positional sound ------------------------------------------------------

constexpr double kPi = 3.14159265358979323846;

// The rule in double precision: loudness from distance and layer, the
// bearing against the heading, the lean of near sounds to the middle, the
// left and right volumes; then the voice manager's key-on volume and pan
// from left and right.
struct Heard {
    bool played;
    double volume, pan;
};
Heard Model(double dx, double dy, double dz, double heading, double base, double radius, double range,
            bool fullPan, bool otherLayer) {
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d >= radius) return {false, 0, 0};
    const double f = (range - d) * 128 / range;
    double loud = f * base / (otherLayer ? 256 : 128);
    if (loud < 20) return {false, 0, 0};
    loud = std::min(loud, 127.0);
    // Direction a has (x, z) = (-sin a, cos a), in 4096ths of a turn.
    double a = std::atan2(-dx, dz) * 4096 / (2 * kPi);
    double r = std::fmod(a - (heading - 1024) + 8192, 4096.0);
    if (r > 2047) r = 4096 - r;
    double p = r / 2;
    if (f >= 64 && !fullPan) p = (256 - 2 * f) * (p - 512) / 128 + 512;
    const double left = std::min(loud * std::sin(p * 2 * kPi / 4096) * 4096 / 3400, 127.0);
    const double right = std::min(loud * std::cos(p * 2 * kPi / 4096) * 4096 / 3400, 127.0);
    if (std::fabs(left - right) < 0.5) return {true, left, 64};
    if (left > right) return {true, left, right * 64 / left};
    return {true, right, 127 - left * 64 / right};
}

TEST_F(EffectsTest, PositionalVolumeFollowsTheRule) {
    struct Case {
        int32_t dx, dy, dz;
        int16_t heading;
        int32_t base, radius, range;
        bool fullPan, otherLayer;
    } cases[] = {
        // Near default, all around a listener facing +z.
        {0, 0, 9000, 0, 127, 0x4800, 0x6000, false, false},
        {9000, 0, 0, 0, 127, 0x4800, 0x6000, false, false},
        {-9000, 0, 0, 0, 127, 0x4800, 0x6000, false, false},
        {6000, -800, 6000, 0, 120, 0x4800, 0x6000, false, false},
        {-4000, 0, -11000, 0, 110, 0x4800, 0x6000, false, false},
        {14000, 0, 3000, 0, 127, 0x4800, 0x6000, false, false},
        // Close by: leaning to the middle, and not with the full-pan flag.
        {2500, 0, 500, 0, 127, 0x4800, 0x6000, false, false},
        {2500, 0, 500, 0, 127, 0x4800, 0x6000, true, false},
        {-1500, 300, 2000, 0, 100, 0x4800, 0x6000, true, false},
        // Other headings.
        {5000, 0, 5000, 1024, 127, 0x4800, 0x6000, false, false},
        {5000, 0, -7000, 2500, 127, 0x4800, 0x6000, true, false},
        {-8000, 0, 1000, -700, 127, 0x4800, 0x6000, false, false},
        // The other floor layer: half as loud.
        {6000, 0, 2000, 0, 127, 0x4800, 0x6000, false, true},
        {3000, 0, 1000, 300, 127, 0x4800, 0x6000, true, true},
        // Effects' and objects' own radius and range.
        {15000, 0, 9000, 0, 110, 28000, 29000, false, false},
        {-20000, 0, 4000, 1800, 110, 28000, 29000, false, false},
        {7000, 0, 7000, 0, 110, 25000, 29000, true, false},
        // Out of earshot, or too quiet.
        {0, 0, 0x4900, 0, 127, 0x4800, 0x6000, false, false},
        {15000, 0, 10000, 0, 60, 0x4800, 0x6000, false, false},
        {17000, 0, 4000, 0, 127, 0x4800, 0x6000, false, true},
        {9000, 0, 0, 0, 30, 0x4800, 0x6000, false, false},
    };
    const int32_t lx = 40000, ly = -2000, lz = 50000;
    int played = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << "," << c.dz << " heading " << c.heading << " base "
                                        << c.base << " radius " << c.radius << (c.fullPan ? " full" : "")
                                        << (c.otherLayer ? " other layer" : ""));
        // The zero grid puts every position on the upper layer.
        Listener(lx, ly, lz, c.heading, c.otherLayer ? MAP_LOWER_LAYER : MAP_UPPER_LAYER);
        At(lx + c.dx, ly + c.dy, lz + c.dz);
        W8(KEY_ON_PARAMS_ADDR + KP_VOLUME, 0xEE);
        const uint32_t id = 3 | (c.fullPan ? SOUND_EFFECT_FULL_PAN : 0);
        const uint32_t v = Run(PlaySoundEffect3D, {id, POSITION, uint32_t(c.base), uint32_t(c.radius),
                                                   uint32_t(c.range), 0});
        const Heard h = Model(c.dx, c.dy, c.dz, c.heading, c.base, c.radius, c.range, c.fullPan, c.otherLayer);
        EXPECT_EQ(v, h.played ? 1u : 0u);
        if (!h.played) {
            EXPECT_EQ(KeyOnVolume(), 0xEE) << "nothing keyed";
            continue;
        }
        ++played;
        EXPECT_NEAR(KeyOnVolume(), h.volume, 4.0);
        EXPECT_NEAR(KeyOnPan(), h.pan, 5.0);
        EXPECT_EQ(SlotEffect(uint32_t(SlotOf(3))), 3) << "the flags are not part of the effect id";
    }
    EXPECT_GE(played, 15);
}

// The bearing against the heading is taken in a whole turn of 4096 and
// folds at the half turn: a sound at bearing r past 2047 is heard as at
// 4096 - r. Straight ahead of a listener turned so that the sound's bearing
// is each odd r from 2049 to 4095, the key-on volume and pan equal those at
// the mirrored bearing.
TEST_F(EffectsTest, ABearingPastTheHalfTurnIsHeardAsItsMirror) {
    const int32_t lx = 40000, ly = -2000, lz = 50000;
    auto play = [&](int32_t bearing) {
        // Straight ahead is angle 0: the bearing is 1024 - heading.
        Listener(lx, ly, lz, int16_t((0x400 - bearing) & 0xFFF), MAP_UPPER_LAYER);
        At(lx, ly, lz + 3000);
        W8(KEY_ON_PARAMS_ADDR + KP_VOLUME, 0xEE);
        EXPECT_EQ(Run(PlaySoundEffectNear, {3 | SOUND_EFFECT_FULL_PAN, POSITION, 127, 0}), 1u) << bearing;
        return std::pair<int, int>{KeyOnVolume(), KeyOnPan()};
    };
    std::set<int> pans;
    for (int32_t r = 0x801; r <= 0xFFF; r += 2) {
        const std::pair<int, int> here = play(r), mirror = play(0x1000 - r);
        EXPECT_EQ(here, mirror) << "bearing " << r;
        pans.insert(here.second);
    }
    EXPECT_GT(pans.size(), 60u) << "the pans spread from one side to the other";
}

TEST_F(EffectsTest, PositionalEdgeCases) {
    const int32_t lx = 40000, ly = -2000, lz = 50000;
    auto play = [&](int32_t dx, int32_t dz, int16_t heading, int32_t base, uint32_t flags, uint16_t layer) {
        Listener(lx, ly, lz, heading, layer);
        At(lx + dx, ly, lz + dz);
        W8(KEY_ON_PARAMS_ADDR + KP_VOLUME, 0xEE);
        return Run(PlaySoundEffectNear, {3 | flags, POSITION, uint32_t(base), 0});
    };
    // Beside the listener at base 127 on the same layer: loudness 127, the
    // middle pan, 127 x sin(45 degrees) x 4096 / 3400 = 108 each side.
    EXPECT_EQ(play(0, 0, 0, 127, 0, MAP_UPPER_LAYER), 1u);
    EXPECT_EQ(KeyOnVolume(), 108);
    EXPECT_EQ(KeyOnPan(), 64);
    // Straight ahead, and straight behind (mirrored), give equal sides.
    for (int32_t dz : {12000, -12000}) {
        EXPECT_EQ(play(0, dz, 0, 127, SOUND_EFFECT_FULL_PAN, MAP_UPPER_LAYER), 1u);
        EXPECT_EQ(KeyOnPan(), 64) << dz;
    }
    // Straight to the right with the full pan: all right.
    EXPECT_EQ(play(12000, 0, 0, 127, SOUND_EFFECT_FULL_PAN, MAP_UPPER_LAYER), 1u);
    EXPECT_EQ(KeyOnPan(), 127);
    // A sound at the radius is not played; just inside it plays only at a
    // loudness of 20 or more (f = 32 there, so base 80 but not 79).
    int32_t edge = 0;
    for (int32_t x = 0x4700; x <= 0x4900 && edge == 0; x += 8)
        if (Geo_SqrtInt((x >> 3) * (x >> 3)) * 8 >= 0x4800) edge = x;
    ASSERT_NE(edge, 0);
    EXPECT_EQ(play(edge, 0, 0, 127, 0, MAP_UPPER_LAYER), 0u);
    int32_t inside = edge - 8;
    while (Geo_SqrtInt((inside >> 3) * (inside >> 3)) * 8 >= 0x4800) inside -= 8;
    const int32_t d = Geo_SqrtInt((inside >> 3) * (inside >> 3)) * 8;
    const int32_t f = (0x6000 - d) * 128 / 0x6000;
    int32_t threshold = 0;
    while (((f * threshold) >> 7) < 20) ++threshold;
    EXPECT_EQ(play(inside, 0, 0, threshold, 0, MAP_UPPER_LAYER), 1u);
    EXPECT_EQ(play(inside, 0, 0, threshold - 1, 0, MAP_UPPER_LAYER), 0u);
    // The other layer halves: a sound loud enough here is dropped there.
    EXPECT_EQ(play(inside, 0, 0, threshold * 2 - 1, 0, MAP_LOWER_LAYER), 0u);
    EXPECT_EQ(play(inside, 0, 0, threshold * 2, 0, MAP_LOWER_LAYER), 1u);
}

TEST_F(EffectsTest, RangeAndRadiusOfTheCallerAndAZeroRange) {
    Listener(1000, 0, 1000, 0, MAP_UPPER_LAYER);
    At(1000, 0, 1000 + 10000);
    // PlaySoundEffectAt passes the caller's radius and range.
    EXPECT_EQ(Run(PlaySoundEffectAt, {3, POSITION, 110, 9000, 29000, 0}), 0u) << "outside a 9000 radius";
    EXPECT_EQ(Run(PlaySoundEffectAt, {3, POSITION, 110, 28000, 29000, 0}), 1u);
    // The volume is its low 16 bits, sign-extended: 0x10000 + 110 is 110.
    EXPECT_EQ(Run(PlaySoundEffectAt, {3, POSITION, 0x10000 + 110, 28000, 29000, 0}), 1u);
    EXPECT_EQ(Run(PlaySoundEffectNear, {3, POSITION, 0xFFFF, 0}), 0u) << "-1 is no loudness";
    // The note offset: PlaySoundEffectAt's at sp+20 (after the range at
    // sp+16), PlaySoundEffectNear's in a3. Effect 3's base note is 60.
    for (const auto& [at, offset] : {std::pair{true, 7}, std::pair{false, -5}}) {
        g_SoundRec.playing = 0;
        const uint32_t played =
            at ? Run(PlaySoundEffectAt, {3, POSITION, 110, 28000, 29000, uint32_t(offset)})
               : Run(PlaySoundEffectNear, {3, POSITION, 110, uint32_t(offset)});
        ASSERT_EQ(played, 1u) << at;
        const int s = SlotOf(3);
        ASSERT_GE(s, 0);
        EXPECT_EQ(R16(VoiceRecordAddr(SlotVoice(uint32_t(s))) + VR_NOTE), 60 + offset) << at;
    }
    // A range of 0: the divide trap's line, no loudness, nothing keyed.
    log.clear();
    EXPECT_EQ(Run(PlaySoundEffect3D, {3, POSITION, 127, 28000, 0, 0}), 0u);
    EXPECT_NE(log.find("[PS1] BREAK instruction hit!"), std::string::npos) << log;
}

TEST_F(EffectsTest, FarApartPositionsAreNotHeard) {
    // 370728 units apart: (370728 >> 3)^2 passes 2^31. The console's sum
    // wrapped to a negative number, a root of 0, and the sound played at
    // full loudness beside the listener.
    Listener(0, 0, 0, 0, MAP_UPPER_LAYER);
    At(370728, 0, 0);
    EXPECT_EQ(Run(PlaySoundEffectNear, {3, POSITION, 127, 0}), 0u);
    At(0, -370728, 200000);
    EXPECT_EQ(Run(PlaySoundEffect3D, {3, POSITION, 127, 0x7FFFFFFF, 0x7FFFFFFF, 0}), 0u);
    EXPECT_EQ(FreeSlots(), 10);
}

}  // namespace
