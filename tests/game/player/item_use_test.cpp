// Item use on RAM of our own: the restoratives' table with the caps and the
// returned flask, the world items' effects on objects in reach (keys, the
// flask at a well, the wand, jewels and warp marks), the teaching items and
// their show, the warp's refusals, and what every use ends with: the map's
// item hook, message 20 for an item nobody used, the movement stopped.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "game/core/game_globals.h"
#include "game/core/map_grid.h"
#include "game/core/map_load.h"
#include "game/core/progress.h"
#include "game/core/sound_effects.h"
#include "game/core/sound_system.h"
#include "game/objects/effect.h"
#include "game/objects/enemy.h"
#include "game/objects/object_command.h"
#include "game/player/item_use.h"
#include "game/player/player_stats.h"
#include "game/render/hud.h"
#include "tests/game/player/action_fixture.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr int32_t FLOOR = -12800;
constexpr uint32_t OBJ = 10;
constexpr uint8_t MESSAGE = 77;

struct ItemUseTest : ActionFixture {
    void SetUp() override {
        ActionFixture::SetUp();
        Place(Centre(60), FLOOR, Centre(60), 0);  // facing +z
        W16(P + PLAYER_MAX_HP, 150);
        W16(P + PLAYER_MAX_MP, 80);
        for (uint32_t k = 0; k < INVENTORY_ITEMS; ++k) W8(INVENTORY + k, 0);
        for (uint32_t k = 0; k < PLAYER_TIMER_COUNT; ++k) W16(P + PLAYER_TIMERS + 2 * k, 0);
        for (uint32_t s = 0; s < SPELL_COUNT; ++s) W8(SpellRecordAddr(s) + SPELL_LEARNED, 0);
        W8(MAP_IDS + MAP_ID_MAP, 0);
    }
    // An object of type `type` (its ObjectType reachable) 1000 ahead of the
    // player, of class `cls`.
    uint32_t Ahead(uint16_t type, uint8_t cls, uint8_t param0, uint32_t index = OBJ, int32_t distance = 1000) {
        const uint32_t o = WorldObjectAddr(index), t = ObjectTypeAddr(type);
        W16(t + OBJECT_TYPE_REACH, 600);
        W16(t + OBJECT_TYPE_CONTACT_HEIGHT, 1200);
        W16(o + OBJECT_TYPE_ID, type);
        W8(o + OBJECT_CLASS, cls);
        W8(o + OBJECT_LAYER, 2);
        W32(o + OBJECT_X, uint32_t(Centre(60)));
        W32(o + OBJECT_Y, uint32_t(FLOOR));
        W32(o + OBJECT_Z, uint32_t(Centre(60) + distance));
        W16(o + OBJECT_STATE, 0);
        W16(o + OBJECT_HEADING, 0);
        W8(o + OBJECT_PARAM0, param0);
        W8(o + OBJECT_PARAM1, 255);
        W8(o + OBJECT_PARAM6, MESSAGE);
        return o;
    }
    void Use(uint32_t item) {
        calls.clear();
        drawn.clear();
        ClearHud();
        W32(ACTION_FLAG, 0x55);
        V(UseItems_80049108, {P + PLAYER_X, P + PLAYER_PITCH, item});
    }
    void Apply(uint32_t item) {
        calls.clear();
        V(ApplyConsumableItem, {item});
    }
    // The HUD's message queue, emptied before each use; the messages it
    // took, in order.
    void ClearHud() {
        Ram_Fill(ram, HUD_MESSAGE_IDS, HUD_MESSAGE_NONE, HUD_MESSAGE_SLOTS);
        W8(HUD_MESSAGE_READ, 0);
        W8(HUD_MESSAGE_WRITE, 0);
    }
    std::vector<uint32_t> Messages() const {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < HUD_MESSAGE_SLOTS; ++i) {
            const uint8_t id = R8(HUD_MESSAGE_IDS + i);
            if (id != HUD_MESSAGE_NONE) ids.push_back(id);
        }
        return ids;
    }
    uint8_t Count(uint32_t item) const { return R8(INVENTORY + item); }
};

}  // namespace

// The restoratives: HP and MP raised and capped at their maxima, statuses
// cured by the item's rule, one unit used, the flask of 77-80 returned (and
// kept at 99 where the console's byte ran on and wrapped to 0).
TEST_F(ItemUseTest, RestorativesByTheTable) {
    struct Case {
        uint8_t item;
        uint16_t hp, mp;
        int16_t poison, paralysis, slow, weakness;
        uint8_t flasks;
        uint16_t hpAfter, mpAfter;
        int16_t poisonAfter, paralysisAfter, slowAfter, weaknessAfter;
        uint8_t flasksAfter;
    };
    const Case cases[] = {
        {74, 50, 10, 0, 0, 0, 0, 0, 90, 10, 0, 0, 0, 0, 0},
        {74, 130, 10, 0, 0, 0, 0, 0, 150, 10, 0, 0, 0, 0, 0},        // capped
        {72, 50, 70, 0, 0, 0, 0, 0, 50, 80, 0, 0, 0, 0, 0},
        {71, 50, 10, 300, 20, 200, 300, 0, 50, 10, 300, 0, 64, 64, 0},  // poison goes on
        {71, 50, 10, 0, 0, 40, 40, 0, 50, 10, 0, 0, 40, 40, 0},       // levels at or below 64 stay
        {71, 50, 10, 0, 0, 64, 64, 0, 50, 10, 0, 0, 64, 64, 0},       // 64 itself keeps its target
        {75, 50, 10, 300, 20, 0, 0, 0, 65, 10, 0, 20, 0, 0, 0},
        {76, 1, 1, 300, 20, 200, 300, 0, 150, 80, 0, 0, 64, 64, 0},    // the cure lets the ramps fall from 64
        {77, 20, 10, 0, 0, 0, 0, 3, 120, 10, 0, 0, 0, 0, 4},
        {78, 20, 10, 0, 0, 0, 0, 0, 20, 60, 0, 0, 0, 0, 1},
        {79, 20, 10, 300, 20, 200, 300, 0, 20, 10, 0, 0, 64, 64, 1},
        {80, 150, 10, 300, 0, 0, 0, 0, 150, 60, 0, 0, 0, 0, 1},        // full HP: MP, cure, flask
        {80, 150, 80, 0, 0, 0, 0, 99, 150, 80, 0, 0, 0, 0, 99},        // the flask count stays at 99
        {77, 20, 10, 0, 0, 0, 0, 255, 120, 10, 0, 0, 0, 0, 255},       // never more: no wrap to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.item) << " hp " << c.hp << " flasks " << int(c.flasks));
        W16(P + PLAYER_HP, c.hp);
        W16(P + PLAYER_MP, c.mp);
        W16(P + PLAYER_POISON, uint16_t(c.poison));
        W16(P + PLAYER_PARALYSIS, uint16_t(c.paralysis));
        W16(P + PLAYER_SLOW, uint16_t(c.slow));
        W16(P + PLAYER_WEAKNESS, uint16_t(c.weakness));
        W16(P + PLAYER_WEAKNESS_TARGET, uint16_t(c.weakness));
        W8(INVENTORY + c.item, 2);
        W8(INVENTORY + ITEM_EMPTY_FLASK, c.flasks);
        Apply(c.item);
        EXPECT_EQ(R16(P + PLAYER_HP), c.hpAfter);
        EXPECT_EQ(R16(P + PLAYER_MP), c.mpAfter);
        EXPECT_EQ(S16At(PLAYER_POISON), c.poisonAfter);
        EXPECT_EQ(S16At(PLAYER_PARALYSIS), c.paralysisAfter);
        EXPECT_EQ(S16At(PLAYER_SLOW), c.slowAfter);
        EXPECT_EQ(S16At(PLAYER_WEAKNESS), c.weaknessAfter);
        if (c.item == 71) {
            EXPECT_EQ(S16At(PLAYER_WEAKNESS_TARGET), c.weakness > 64 ? 0 : c.weakness);
        }
        EXPECT_EQ(Count(c.item), 1);
        EXPECT_EQ(Count(ITEM_EMPTY_FLASK), c.flasksAfter);
    }
    // Nothing carried: nothing happens.
    W16(P + PLAYER_HP, 10);
    W8(INVENTORY + 74, 0);
    Apply(74);
    EXPECT_EQ(R16(P + PLAYER_HP), 10);
    EXPECT_EQ(Count(74), 0);
}

// Item 73 raises base MAG without a cap; the effective value stays at 999.
TEST_F(ItemUseTest, TheMagicDraughtRaisesBaseMagicPast999) {
    W16(P + PLAYER_BASE_MAG, 999);
    W8(INVENTORY + 73, 1);
    Apply(73);
    EXPECT_EQ(R16(P + PLAYER_BASE_MAG), 1000);
    EXPECT_LE(R16(P + PLAYER_MAG), 999);
    EXPECT_GT(R16(P + PLAYER_MAG), 0);
}

// The keys: every object in reach is tried in index order; a fitting lock
// opens (lock 255), a wrong one says its own message, an item stand says
// message 4; an item that did nothing shows message 20. Every use ends with
// the map's item hook and the movement stopped.
TEST_F(ItemUseTest, KeysTryEveryLockInReach) {
    const uint32_t door = Ahead(200, 3, 99, OBJ);
    const uint32_t other = Ahead(201, 3, 42, OBJ + 1, 1200);
    W8(INVENTORY + 99, 1);
    SetS16(PLAYER_FORWARD_VELOCITY, 90);
    Use(99);
    EXPECT_EQ(R8(door + OBJECT_PARAM0), 255) << "opened";
    EXPECT_EQ(R8(other + OBJECT_PARAM0), 42);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{MESSAGE}) << "the wrong lock's message, no message 20";
    EXPECT_EQ(R32(ACTION_FLAG), 1u);
    EXPECT_EQ(Count(99), 1) << "keys are not used up";
    const std::vector<PlayerCall> hook = CallsTo(ADDR_ON_USE_ITEM);
    ASSERT_EQ(hook.size(), 1u);
    EXPECT_EQ(hook[0].a[0], P + PLAYER_X);
    EXPECT_EQ(hook[0].a[1], P + PLAYER_PITCH);
    EXPECT_EQ(hook[0].a[2], 99u);
    EXPECT_EQ(S16At(PLAYER_FORWARD_VELOCITY), 0);

    // Now nothing is locked by this key: the open door answers "nothing
    // locked", which counts for nothing; the other lock still speaks.
    Use(99);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{MESSAGE});
    // A key with nothing in reach: message 20 after the hook.
    W16(door + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    W16(other + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    Use(100);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{HUD_ITEM_NO_EFFECT});
    EXPECT_EQ(R32(ACTION_FLAG), 0u);
    // An item with no effect of its own still reaches the hook.
    Use(95);
    EXPECT_EQ(CallsTo(ADDR_ON_USE_ITEM).size(), 1u);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{HUD_ITEM_NO_EFFECT});
}

// A key tried on an item stand (class 15) shows message 4 and counts as
// used; reach takes an object at most 1700 above the player's feet.
TEST_F(ItemUseTest, AKeyAtAStandAndTheReachsHeight) {
    Ahead(210, 15, 255);
    W8(INVENTORY + 101, 1);
    Use(101);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{4});
    EXPECT_EQ(R32(ACTION_FLAG), 1u);
    W16(WorldObjectAddr(OBJ) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    for (const auto& [above, opens] : {std::pair{1700, true}, std::pair{1701, false}}) {
        SCOPED_TRACE(above);
        const uint32_t door = Ahead(200, 3, 99);
        W32(door + OBJECT_Y, uint32_t(FLOOR - above));
        W8(INVENTORY + 99, 1);
        Use(99);
        EXPECT_EQ(R8(door + OBJECT_PARAM0), opens ? 255 : 99);
    }
}

// Object 0 may be the well, the socket or the stand, and the jewel or a mark item at
// an object of another type asks its lock: a wrong lock's message counts as
// used. Setting a mark clears the stand's byte +64 and its state.
TEST_F(ItemUseTest, SocketsAndStandsAtObjectZeroAndOtherObjects) {
    const uint32_t well = Ahead(OBJECT_TYPE_WELL, OBJECT_CLASS_NONE, 255, 0);
    W8(INVENTORY + ITEM_EMPTY_FLASK, 1);
    Use(ITEM_EMPTY_FLASK);
    EXPECT_EQ(Count(ITEM_FULL_FLASK), 1) << "filled at well 0";
    W16(well + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    const uint32_t socket = Ahead(OBJECT_TYPE_SOCKET, OBJECT_CLASS_NONE, 255, 0);
    W8(INVENTORY + 103, 1);
    Use(103);
    EXPECT_EQ(R8(socket + OBJECT_PARAM0), 103);
    EXPECT_EQ(Count(103), 0);
    W16(socket + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    W8(MAP_IDS + MAP_ID_MAP, 2);
    const uint32_t stand = Ahead(OBJECT_TYPE_WARP_STAND, OBJECT_CLASS_NONE, 255, 0);
    W8(stand + OBJECT_SCRATCH, 5);
    W16(stand + OBJECT_STATE, 3);
    W8(INVENTORY + 114, 1);
    Use(114);
    EXPECT_EQ(R16(EVENT_FLAGS + EVENT_FLAG_WARPS[0]), 0) << "object 0";
    EXPECT_EQ(R8(EVENT_FLAGS + EVENT_FLAG_WARPS[0] + 2), 2);
    EXPECT_EQ(R8(stand + OBJECT_SCRATCH), 0);
    EXPECT_EQ(R16(stand + OBJECT_STATE), 0);
    EXPECT_EQ(Count(114), 0);
    W16(stand + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    // A door locked by key 99 in reach of the jewel and of a mark item.
    for (uint32_t item : {103u, 116u}) {
        SCOPED_TRACE(item);
        const uint32_t door = Ahead(200, 3, 99);
        W8(INVENTORY + item, 1);
        Use(item);
        EXPECT_EQ(Messages(), std::vector<uint32_t>{MESSAGE});
        EXPECT_EQ(R32(ACTION_FLAG), 1u);
        EXPECT_EQ(R8(door + OBJECT_PARAM0), 99);
        EXPECT_EQ(Count(item), 1);
    }
}

// The empty flask at a well fills (message 22, the flask used up); with 99
// full flasks it stays empty, and the use still counts. The wand sounds with
// nothing in reach and triggers a switch object's id.
TEST_F(ItemUseTest, TheFlaskAtAWellAndTheWand) {
    Ahead(OBJECT_TYPE_WELL, OBJECT_CLASS_NONE, 255);
    W8(INVENTORY + ITEM_EMPTY_FLASK, 2);
    Use(ITEM_EMPTY_FLASK);
    EXPECT_EQ(Count(ITEM_FULL_FLASK), 1);
    EXPECT_EQ(Count(ITEM_EMPTY_FLASK), 1);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{HUD_FLASK_FILLED});
    W8(INVENTORY + ITEM_FULL_FLASK, 99);
    Use(ITEM_EMPTY_FLASK);
    EXPECT_EQ(Count(ITEM_FULL_FLASK), 99);
    EXPECT_EQ(Count(ITEM_EMPTY_FLASK), 1);
    EXPECT_EQ(R32(ACTION_FLAG), 1u);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{18}) << "AddItem's full message, no 20";

    // The wand at a switch object: its id's locks toggle (150-198).
    const uint32_t sw = Ahead(OBJECT_TYPE_SWITCH, OBJECT_CLASS_NONE, 150);
    const uint32_t door = Ahead(202, 2, 150, OBJ + 5, 8000);
    Use(ITEM_SWITCH_WAND);
    EXPECT_EQ(R8(door + OBJECT_PARAM0), 151) << "the switch id reached its lock";
    EXPECT_EQ(R32(ACTION_FLAG), 1u);
    W16(sw + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    Use(ITEM_SWITCH_WAND);
    EXPECT_EQ(R32(ACTION_FLAG), 0u);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{HUD_ITEM_NO_EFFECT});
}

// A teaching item learns the first spell of its list not yet learned, is
// used up, floats and flashes in front of the eye (64 + 16 + 32 frames),
// then the show's object is gone and message 1 shows. With every spell of
// the list learned nothing happens.
TEST_F(ItemUseTest, TeachingItemsLearnTheirListsNextSpell) {
    const uint8_t lists[16] = {3, 5, 255, 0, 0, 0, 0, 0, 255};
    for (uint32_t k = 0; k < 16; ++k) W8(TEACH_LISTS + k, lists[k]);
    W8(SpellRecordAddr(3) + SPELL_LEARNED, 1);
    W8(INVENTORY + 90, 2);
    Use(90);
    EXPECT_EQ(R8(SpellRecordAddr(5) + SPELL_LEARNED), 1);
    EXPECT_EQ(Count(90), 1);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{HUD_SPELL_LEARNED});
    // The show's object, freed, as its last frame left it: the spin of 4,
    // 8, .. 256 over the 64 frames of the glide, then 264 .. 640 over the
    // 16 frames of the flash's fall and the 32 of its rise (30016 in all),
    // and the light blend back at 4096.
    uint32_t shows = 0;
    for (uint32_t i = OBJECT_POOL_EFFECT; i < OBJECT_POOL_EFFECT + OBJECT_POOL_SIZE; ++i) {
        const uint32_t o = WorldObjectAddr(i);
        EXPECT_EQ(R16(o + OBJECT_TYPE_ID), OBJECT_TYPE_NONE) << i;
        shows += R16(o + OBJECT_HEADING) == (30016 & 0xFFF) && R16(o + OBJECT_LIGHT_BLEND) == 4096 &&
                 R8(o + OBJECT_SECOND_LIGHT) == 66;
    }
    EXPECT_EQ(shows, 1u);
    Use(90);
    EXPECT_EQ(Count(90), 1);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{HUD_ITEM_NO_EFFECT});
    // Item 91's list is empty.
    W8(INVENTORY + 91, 1);
    Use(91);
    EXPECT_EQ(Count(91), 1);
}

// The teaching show, frame by frame: the item itself (layer 3, draw 1, no
// class, second light 66) glides for 64 frames with its light blend at
// 1024 + sin(factor x 64) / 4 (1024: the factor moves in steps of 64), then
// the blend falls by 64 a frame to 0 and rises by 128 a frame to 4096; the
// spin's step grows by 4 a frame in the glide and by 8 after it.
TEST_F(ItemUseTest, TheTeachingShowFrameByFrame) {
    struct Seen {
        uint8_t layer, draw, cls, light;
        uint16_t type;
        int16_t blend;
        uint16_t heading;
    };
    static std::vector<Seen> seen;
    seen.clear();
    frameScript = [](uint32_t) {
        for (uint32_t i = OBJECT_POOL_EFFECT; i < OBJECT_POOL_EFFECT + OBJECT_POOL_SIZE; ++i) {
            const uint32_t o = WorldObjectAddr(i);
            if (Ram_Read16(ConsoleRAM, o + OBJECT_TYPE_ID) != 92) continue;
            seen.push_back({Ram_Read8(ConsoleRAM, o + 0), Ram_Read8(ConsoleRAM, o + 2), Ram_Read8(ConsoleRAM, o + 4),
                            Ram_Read8(ConsoleRAM, o + 5), 92, int16_t(Ram_Read16(ConsoleRAM, o + 16)),
                            Ram_Read16(ConsoleRAM, o + 38)});
        }
    };
    W8(TEACH_LISTS + 16, 7);
    W8(TEACH_LISTS + 17, 255);
    W8(INVENTORY + 92, 1);
    Use(92);
    frameScript = {};
    EXPECT_EQ(R8(SpellRecordAddr(7) + SPELL_LEARNED), 1);
    EXPECT_EQ(drawn.size(), 112u) << "64 + 16 + 32 frames";
    ASSERT_EQ(seen.size(), 112u);
    std::vector<int16_t> blends, expectedBlends;
    std::vector<uint16_t> headings, expectedHeadings;
    int32_t spin = 0, heading = 0;
    for (int k = 0; k < 112; ++k) {
        expectedBlends.push_back(int16_t(k < 64 ? 1024 : k < 80 ? 1024 - 64 * (k - 63) : 128 * (k - 79)));
        spin += k < 64 ? 4 : 8;
        heading = (heading + spin) & 0xFFF;
        expectedHeadings.push_back(uint16_t(heading));
        const Seen& f = seen[size_t(k)];
        blends.push_back(f.blend);
        headings.push_back(f.heading);
        EXPECT_EQ(f.layer, 3) << k;
        EXPECT_EQ(f.draw, 1) << k;
        EXPECT_EQ(f.cls, 255) << k;
        EXPECT_EQ(f.light, 66) << k;
    }
    EXPECT_EQ(blends, expectedBlends);
    EXPECT_EQ(headings, expectedHeadings);
}

// The jewel goes into an empty socket (its byte 103, a linked object of
// the jewel), not into a filled one; a warp mark is set at an empty stand:
// the destination names the stand and the map.
TEST_F(ItemUseTest, JewelsAndWarpMarks) {
    const uint32_t socket = Ahead(OBJECT_TYPE_SOCKET, OBJECT_CLASS_NONE, 255);
    W8(INVENTORY + ITEM_JEWEL, 1);
    Use(ITEM_JEWEL);
    EXPECT_EQ(R8(socket + OBJECT_PARAM0), ITEM_JEWEL);
    EXPECT_EQ(Count(ITEM_JEWEL), 0);
    const uint32_t link = R8(socket + OBJECT_PARAM1);
    ASSERT_LT(link, OBJECT_POOL_LINKED_SIZE);
    EXPECT_EQ(R16(WorldObjectAddr(OBJECT_POOL_LINKED + link) + OBJECT_TYPE_ID), ITEM_JEWEL);
    W8(INVENTORY + ITEM_JEWEL, 1);
    Use(ITEM_JEWEL);
    EXPECT_EQ(Count(ITEM_JEWEL), 1) << "the socket is filled";
    EXPECT_EQ(Messages(), std::vector<uint32_t>{HUD_ITEM_NO_EFFECT});
    W16(socket + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);

    W8(MAP_IDS + MAP_ID_MAP, 3);
    const uint32_t stand = Ahead(OBJECT_TYPE_WARP_STAND, OBJECT_CLASS_NONE, 255, 255);
    W16(stand + OBJECT_STATE, 7);
    W8(INVENTORY + 115, 1);
    Use(115);
    EXPECT_EQ(R16(EVENT_FLAGS + EVENT_FLAG_WARPS[1]), 255) << "object 255";
    EXPECT_EQ(R8(EVENT_FLAGS + EVENT_FLAG_WARPS[1] + 2), 3);
    EXPECT_EQ(R16(stand + OBJECT_STATE), 0);
    EXPECT_EQ(Count(115), 0);
    // Items 114 and 116, the ends of the range, set destinations 1 and 3.
    for (const auto& [item, k] : {std::pair{114u, 0u}, std::pair{116u, 2u}}) {
        SCOPED_TRACE(item);
        const uint32_t other = Ahead(OBJECT_TYPE_WARP_STAND, OBJECT_CLASS_NONE, 255, 200 + k);
        W16(stand + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        W8(INVENTORY + item, 1);
        Use(item);
        EXPECT_EQ(R16(EVENT_FLAGS + EVENT_FLAG_WARPS[k]), 200 + k);
        EXPECT_EQ(R8(EVENT_FLAGS + EVENT_FLAG_WARPS[k] + 2), 3);
        EXPECT_EQ(Count(item), 0);
        W16(other + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    }
}

// The warp refuses on map 7, with an unset mark, a mark from a damaged save
// (an object past the placed ones, a map past the ten), and with 9 MP: MP
// stays, no fade, message 20. A mark naming placed object 255 is a mark:
// the console took its low byte 255 for "unset".
TEST_F(ItemUseTest, TheWarpsRefusals) {
    struct Case {
        const char* name;
        uint8_t currentMap;
        uint16_t index;
        uint8_t map;
        uint16_t mp;
    };
    const Case cases[] = {
        {"map 7", 7, 3, 0, 50},       {"unset", 0, 0xFFFF, 0, 50}, {"object past the placed", 0, 350, 0, 50},
        {"map past ten", 0, 3, 10, 50}, {"9 MP", 0, 3, 0, 9},      {"object 255, 9 MP", 0, 255, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W8(MAP_IDS + MAP_ID_MAP, c.currentMap);
        W16(EVENT_FLAGS + EVENT_FLAG_WARPS[0], c.index);
        W8(EVENT_FLAGS + EVENT_FLAG_WARPS[0] + 2, c.map);
        W16(P + PLAYER_MP, c.mp);
        W8(INVENTORY + 111, 1);
        Use(111);
        EXPECT_EQ(R16(P + PLAYER_MP), c.mp);
        EXPECT_EQ(Messages(), std::vector<uint32_t>{HUD_ITEM_NO_EFFECT});
        EXPECT_EQ(Count(111), 1) << "warp items are not used up";
    }
}

// Items 84, 86 and 87: each sets its timer (reveal 1200, MP full 900,
// magic buff 900), is consumed and marks the use, so message 20 stays
// away; 87 also recalculates the stats, which the buff raises by 30 MAG at
// once.
TEST_F(ItemUseTest, TheTimedItemsSetTheirTimers) {
    struct Case {
        uint8_t item;
        uint32_t timer;
        int16_t frames;
    };
    const Case cases[] = {
        {84, PLAYER_REVEAL, 1200},
        {86, PLAYER_MP_FULL, 900},
        {87, PLAYER_MAGIC_BUFF, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.item));
        for (uint32_t k = 0; k < PLAYER_TIMER_COUNT; ++k) W16(P + PLAYER_TIMERS + 2 * k, 0);
        Core_Call(ram, cpu, RecalcPlayerStats);
        const uint16_t mag = R16(P + PLAYER_MAG);
        W8(INVENTORY + c.item, 2);
        Use(c.item);
        EXPECT_EQ(S16At(c.timer), c.frames);
        EXPECT_EQ(Count(c.item), 1);
        EXPECT_EQ(R32(ACTION_FLAG), 1u);
        EXPECT_EQ(Messages(), std::vector<uint32_t>{});
        EXPECT_EQ(R16(P + PLAYER_MAG), c.item == 87 ? mag + 30 : mag);
    }
}

namespace {

// The timers three items set: each used and used up, no message 20.
TEST_F(ItemUseTest, TheRevealTheFullMagicAndTheMagicBuffSetTheirTimers) {
    struct Case {
        uint32_t item, timer;
        uint16_t frames;
    };
    // Console addresses of the reveal, MP-full and magic buff timers.
    const Case cases[] = {{84, 0x8019B52E, 1200}, {86, 0x8019B530, 900}, {87, 0x8019B532, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        W16(c.timer, 0);
        W8(INVENTORY + c.item, 2);
        W16(P + PLAYER_BASE_MAG, 40);
        W16(P + PLAYER_MAG, 40);
        Use(c.item);
        EXPECT_EQ(R16(c.timer), c.frames);
        EXPECT_EQ(Count(c.item), 1);
        EXPECT_EQ(R32(ACTION_FLAG), 1u);
        EXPECT_TRUE(Messages().empty());
        // The magic buff recalculates: effective MAG + 30.
        EXPECT_EQ(R16(P + PLAYER_MAG), c.item == 87 ? 70 : 40);
    }
}

// The sounds of the wand (8, with something in reach or not) and the
// beacon (9, from the nearest of the objects of types 82, 83 and 90-96
// within 25000, as loud as its distance makes it), as the sound system
// records the effects it was asked to play. Neither item is used up.
struct ItemSoundTest : ItemUseTest {
    void SetUp() override {
        ItemUseTest::SetUp();
        W8(P + PLAYER_OPTION_SOUND, 1);
        // Every effect in bank table entry 0, which names a bank.
        for (uint32_t id = 0; id < 255; ++id) W16(SoundEffectDefAddr(id) + SED_BANK, 0);
        W16(SoundBankEntryAddr(0) + SBE_VAB, 0);
        for (uint32_t i = 0; i < 3; ++i) W32(LISTENER_X + 4 * i, R32(P + PLAYER_X + 4 * i));
        W16(LISTENER_LAYER, FloorLayer());
        for (uint32_t i = OBJ; i < OBJ + 4; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    }
    uint16_t FloorLayer() {
        Core_Call(ram, cpu, MapFloorHeight, {R32(P + PLAYER_X), R32(P + PLAYER_Y), R32(P + PLAYER_Z)});
        return R16(COLLISION_LAYER_OFFSET);
    }
    void Quiet() {
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s) {
            W16(SoundEffectSlotAddr(s) + SEV_VOICE, 0xFFFF);
            W16(SoundEffectSlotAddr(s) + SEV_EFFECT, 0xFFFF);
        }
    }
    std::vector<int> Asked() const {
        std::vector<int> ids;
        for (uint32_t s = 0; s < SOUND_EFFECT_SLOTS; ++s)
            if (int16_t(R16(SoundEffectSlotAddr(s) + SEV_EFFECT)) != -1) ids.push_back(R16(SoundEffectSlotAddr(s) + SEV_EFFECT));
        return ids;
    }
    // An object of `type` at (dx, dz) from the player.
    void At(uint32_t index, uint16_t type, int32_t dx, int32_t dz) {
        const uint32_t o = WorldObjectAddr(index);
        W16(o + OBJECT_TYPE_ID, type);
        W8(o + OBJECT_CLASS, OBJECT_CLASS_NONE);
        W32(o + OBJECT_X, uint32_t(Centre(60) + dx));
        W32(o + OBJECT_Y, uint32_t(FLOOR));
        W32(o + OBJECT_Z, uint32_t(Centre(60) + dz));
    }
};

TEST_F(ItemSoundTest, TheWandSoundsWhateverItReaches) {
    W8(INVENTORY + 88, 1);
    Quiet();
    Use(88);
    EXPECT_EQ(Asked(), std::vector<int>{8});
    EXPECT_EQ(Count(88), 1);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{HUD_ITEM_NO_EFFECT}) << "nothing in reach";
}

TEST_F(ItemSoundTest, TheBeaconSingsFromTheNearestMarkedObject) {
    struct Case {
        const char* what;
        std::vector<std::tuple<uint16_t, int32_t, int32_t>> objects;  // type, dx, dz
        bool heard;
    };
    // At 24000 the sound is below the loudness the sound system plays
    // ((29000 - 24000) x 128 / 29000 x 110 >> 7 = 18, under 20), at 5000
    // it is heard: only the nearer of the two can be the one that sings.
    const Case cases[] = {
        {"type 83 at 5000, type 90 at 24000", {{90, 24000, 0}, {83, 0, -5000}}, true},
        {"type 96 at 24000, type 82 at 5000", {{96, 0, 24000}, {82, -5000, 0}}, true},
        {"only one, at 24000", {{93, 24000, 0}}, false},
        {"one at 24000, a type outside the list at 5000", {{90, 24000, 0}, {97, 0, 5000}}, false},
        {"one at 24000, type 89 at 5000", {{90, 24000, 0}, {89, 0, 5000}}, false},
        {"one at 24000, type 84 at 5000", {{90, 24000, 0}, {84, 0, 5000}}, false},
        {"only one, past 25000", {{94, 25500, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t i = OBJ; i < OBJ + 4; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        uint32_t index = OBJ;
        for (const auto& [type, dx, dz] : c.objects) At(index++, type, dx, dz);
        W8(INVENTORY + 89, 1);
        Quiet();
        Use(89);
        EXPECT_EQ(Asked(), c.heard ? std::vector<int>{9} : std::vector<int>{});
        EXPECT_EQ(Count(89), 1) << "not used up";
        // Used whenever a marked object lies within 25000, heard or not.
        const bool marked = std::any_of(c.objects.begin(), c.objects.end(), [](const auto& o) {
            const uint16_t t = std::get<0>(o);
            return (t == 82 || t == 83 || (t >= 90 && t <= 96)) &&
                   std::hypot(double(std::get<1>(o)), double(std::get<2>(o))) <= 25000;
        });
        EXPECT_EQ(R32(ACTION_FLAG), marked ? 1u : 0u);
    }
    // Nothing marked at all: message 20.
    for (uint32_t i = OBJ; i < OBJ + 4; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    Use(89);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{HUD_ITEM_NO_EFFECT});
}

// The beacon's choice among marked objects: map object 0 is one like any
// other, and one on the player's very spot (a gap of 0) is the nearest.
TEST_F(ItemSoundTest, TheBeaconsNearestIncludesObjectZeroAndOneOnTheSpot) {
    auto none = [&] {
        for (uint32_t i = 0; i < OBJ + 4; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    };
    auto beacon = [&] {
        W8(INVENTORY + 89, 1);
        Quiet();
        Use(89);
        return Asked() == std::vector<int>{9};
    };
    none();
    At(0, 92, 0, 5000);
    EXPECT_TRUE(beacon()) << "object 0 at 5000";
    EXPECT_EQ(R32(ACTION_FLAG), 1u);
    At(OBJ, 94, 0, -24000);
    EXPECT_TRUE(beacon()) << "object 0 at 5000 stays the nearest before one at 24000";
    none();
    At(OBJ, 90, 24000, 0);
    At(OBJ + 1, 82, 0, 0);
    EXPECT_TRUE(beacon()) << "the one on the spot sings, not the one at 24000";
}

// Two marked objects equally near the player (23000 along +x and along +z):
// the first of them in the map's order sings. The listener stands 6000 along
// +x, so the one on +x is 17000 from it and heard, the one on +z about 23770
// and too quiet to play: which one was chosen is heard.
TEST_F(ItemSoundTest, TheFirstOfTwoEquallyNearBeaconsSings) {
    W32(LISTENER_X, uint32_t(Centre(60) + 6000));
    for (const bool xFirst : {true, false}) {
        SCOPED_TRACE(xFirst ? "+x first" : "+z first");
        for (uint32_t i = OBJ; i < OBJ + 4; ++i) W16(WorldObjectAddr(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
        At(xFirst ? OBJ : OBJ + 1, 90, 23000, 0);
        At(xFirst ? OBJ + 1 : OBJ, 91, 0, 23000);
        W8(INVENTORY + 89, 1);
        Quiet();
        Use(89);
        EXPECT_EQ(Asked(), xFirst ? std::vector<int>{9} : std::vector<int>{});
        EXPECT_EQ(R32(ACTION_FLAG), 1u);
    }
}

}  // namespace

// Map object 0 is an object like any other: a key opens its lock and the
// wand triggers its switch there.
TEST_F(ItemUseTest, ObjectZeroIsInReachLikeAnyOther) {
    const uint32_t door = Ahead(200, 3, 99, 0);
    W8(INVENTORY + 99, 1);
    Use(99);
    EXPECT_EQ(R8(door + OBJECT_PARAM0), 255) << "opened";
    EXPECT_EQ(R32(ACTION_FLAG), 1u);
    W16(door + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
    Ahead(OBJECT_TYPE_SWITCH, OBJECT_CLASS_NONE, 150, 0);
    const uint32_t lock = Ahead(202, 2, 150, OBJ + 5, 8000);
    Use(ITEM_SWITCH_WAND);
    EXPECT_EQ(R8(lock + OBJECT_PARAM0), 151) << "the switch id reached its lock";
    EXPECT_EQ(R32(ACTION_FLAG), 1u);
}

// The warp's screen: a fade to white by 256 a frame (17 frames), one frame
// held at full, the fade back by -256 (17 frames), the tint then off; with
// the fades' levels drawn as v x v >> 16. An enemy dying meanwhile is
// finished.
TEST_F(ItemUseTest, TheWarpsFades) {
    const uint32_t mark = Ahead(OBJECT_TYPE_WARP_STAND, OBJECT_CLASS_NONE, 111, 3);
    W16(EVENT_FLAGS + EVENT_FLAG_WARPS[0], 3);
    W8(EVENT_FLAGS + EVENT_FLAG_WARPS[0] + 2, 0);
    W16(P + PLAYER_MP, 50);
    W8(INVENTORY + 111, 1);
    // An enemy in the middle of its death: finished before the warp.
    const uint32_t dying = EnemySlotAddr(5);
    W8(dying + ENEMY_KIND, ENEMY_KIND_REMEMBERED);
    W8(dying + ENEMY_ACTIVITY, ENEMY_ACTIVITY_ACTIVE);
    W8(dying + ENEMY_ACTION, ENEMY_ACT_DEATH);
    W8(dying + ENEMY_PHASE, ENEMY_PHASE_RUNNING);
    W16(dying + ENEMY_WORK, 1);
    static std::vector<uint8_t> levels;
    levels.clear();
    frameScript = [](uint32_t) { levels.push_back(Ram_Read8(ConsoleRAM, 0x80194DFA)); };
    StartCapture();
    Use(111);
    EndCapture();
    frameScript = {};
    EXPECT_EQ(R16(P + PLAYER_MP), 40);
    EXPECT_EQ(X(), Centre(60)) << "at the mark";
    std::vector<uint8_t> expected;
    for (int32_t v = 0; v <= 4096; v += 256) expected.push_back(uint8_t(std::min(255, (v * v) >> 16)));
    expected.push_back(255);
    for (int32_t v = 4096; v >= 0; v -= 256) expected.push_back(uint8_t(std::min(255, (v * v) >> 16)));
    EXPECT_EQ(levels, expected);
    EXPECT_EQ(R8(0x80194DF9), 255) << "the tint off";
    EXPECT_EQ(R8(dying + ENEMY_ACTIVITY), ENEMY_ACTIVITY_DEAD) << "the dying enemy finished";
    (void)mark;
}
