// The 3D item view on the demo disc, inside the game's first frame: a load
// puts the item's model file into TMD slot 3 as a heap block (converted,
// the view reset), a further load frees the old block first, item 255
// leaves nothing loaded; with the option off only the quantity is set and
// nothing is drawn; with no room in the heap nothing is loaded (the console
// read the file to address 0 and called it loaded) and the drawer, which
// draws a loaded model only, adds no packet.
#include <functional>
#include <string>
#include <vector>

#include "core/call.h"
#include "core/console_ram.h"
#include "game/core/game_heap.h"
#include "game/menus/item_view.h"
#include "game/menus/menu_frame.h"
#include "game/menus/menu_mode.h"
#include "game/player/player_record.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "platform/geometry/gte.h"
#include "tests/support/game_harness.h"
#include "tools/lib/demo_items.h"

namespace {

constexpr uint32_t P = PLAYER_RECORD;
constexpr uint32_t SLOT3 = TMD_SLOT_TABLE + 12;

// Runs body in menu mode in the game's first frame; the game's log.
std::string InFirstFrame(const std::function<void(GameHarness&)>& body) {
    GameHarness h;
    if (!h.Boot()) {
        ADD_FAILURE() << h.Failure();
        return {};
    }
    bool ran = false;
    h.Run(1, [&](GameHarness& g, uint32_t frame) {
        if (frame != 0) return;
        ran = true;
        Core_Call(g.ram, g.cpu, EnterMenuMode);
        body(g);
        Core_Call(g.ram, g.cpu, LeaveMenuMode, {0});
    });
    EXPECT_TRUE(ran);
    if (::testing::Test::HasFailure()) ADD_FAILURE() << h.Log().substr(0, 20000);
    return h.Log();
}

uint32_t Load(GameHarness& g, uint32_t item) { return Core_Call(g.ram, g.cpu, LoadMenuItemModel, {item}); }
int32_t Loaded(const GameHarness& g) { return int32_t(Ram_Read32(g.ram, MENU_MODEL_LOADED)); }
// The packets the drawer adds to the current packet buffer.
uint32_t DrawnBytes(GameHarness& g, uint32_t item) {
    const uint32_t buffer = Ram_Read32(g.ram, CURRENT_PACKET_BUFFER);
    const uint32_t before = Ram_Read32(g.ram, buffer + PB_CURRENT);
    Core_Call(g.ram, g.cpu, DrawMenuItemModel, {item});
    return Ram_Read32(g.ram, buffer + PB_CURRENT) - before;
}

}  // namespace

TEST(ItemView, LoadsReplacesAndFreesTheModelOfSlot3) {
    InFirstFrame([](GameHarness& g) {
        uint8_t* ram = g.ram;
        Ram_Write8(ram, P + PLAYER_OPTION_ITEM_VIEW, 1);
        Ram_Write32(ram, MENU_QUANTITY, 9);
        Ram_Write16(ram, ITEM_VIEW_DISTANCE, 600);
        Ram_Write16(ram, ITEM_VIEW_ANGLE_Y, 77);
        Ram_Write32(ram, ITEM_VIEW_SPIN, 9);
        EXPECT_EQ(Load(g, 74), 0u);
        EXPECT_EQ(Loaded(g), 1);
        const uint32_t first = Ram_Read32(ram, SLOT3);
        ASSERT_NE(first, 0u);
        EXPECT_EQ(Ram_Read32(ram, CURRENT_TMD), first);
        EXPECT_EQ(Ram_Read32(ram, first), 0x41u) << "a TMD image";
        EXPECT_EQ(Ram_Read32(ram, MENU_QUANTITY), 1u);
        EXPECT_EQ(int16_t(Ram_Read16(ram, ITEM_VIEW_DISTANCE)), 1000);
        EXPECT_EQ(Ram_Read16(ram, ITEM_VIEW_ANGLE_Y), 0);
        EXPECT_EQ(int32_t(Ram_Read32(ram, ITEM_VIEW_SPIN)), 4);

        // Drawn: the spin advances 4, the polygons go into the packet buffer.
        Core_Call(ram, g.cpu, BeginMenuFrame);
        EXPECT_GT(DrawnBytes(g, 74), 0u);
        EXPECT_EQ(Ram_Read16(ram, ITEM_VIEW_ANGLE_Y), 4);
        const uint32_t buffer = Ram_Read32(ram, CURRENT_PACKET_BUFFER);
        EXPECT_EQ(Ram_Read32(ram, MENU_PRIM_POINTER), Ram_Read32(ram, buffer + PB_CURRENT))
            << "the menu's quads follow the model's packets";
        EXPECT_EQ(DrawnBytes(g, ITEM_NONE), 0u);

        // A second load frees the first block: the same room serves again.
        Load(g, 21);
        EXPECT_EQ(Loaded(g), 1);
        EXPECT_EQ(Ram_Read32(ram, SLOT3), first) << "the freed block taken again";
        // Item 255: the model freed, the view reset, nothing loaded.
        Ram_Write16(ram, ITEM_VIEW_DISTANCE, 600);
        Load(g, ITEM_NONE);
        EXPECT_EQ(Loaded(g), 0);
        EXPECT_EQ(int16_t(Ram_Read16(ram, ITEM_VIEW_DISTANCE)), 1000);
        EXPECT_EQ(DrawnBytes(g, 74), 0u) << "nothing loaded, nothing drawn";
        Core_Call(ram, g.cpu, FreeMenuItemModel);
        EXPECT_EQ(Loaded(g), 0);
        Core_Call(ram, g.cpu, EndMenuFrame);
    });
}

// A load puts the model back at (0, 0) at distance 1000; a draw sets up the
// view's own coprocessor state: the model's place as translation, the fixed
// light directions (turned by the model's rotation, none here), white light
// colours, the ambient (60, 60, 60), projection 200, and draws slot 3.
TEST(ItemView, TheDrawPlacesAndLightsTheModelWithTheViewsFixedSetUp) {
    InFirstFrame([](GameHarness& g) {
        uint8_t* ram = g.ram;
        Ram_Write8(ram, P + PLAYER_OPTION_ITEM_VIEW, 1);
        Ram_Write16(ram, 0x800763C4, 55);
        Ram_Write16(ram, 0x800763C6, 77);
        ASSERT_EQ(Load(g, 74), 0u);
        EXPECT_EQ(int16_t(Ram_Read16(ram, 0x800763C4)), 0);
        EXPECT_EQ(int16_t(Ram_Read16(ram, 0x800763C6)), 0);
        EXPECT_EQ(int16_t(Ram_Read16(ram, 0x800763C8)), 1000);
        Ram_Write16(ram, 0x800763C4, 30);
        Ram_Write16(ram, 0x800763C6, uint16_t(-20));
        Ram_Write32(ram, 0x800763D4, 0);  // no spin: the rotation stays the identity
        const uint32_t model = Ram_Read32(ram, SLOT3);
        Ram_Write32(ram, 0x80190250, 0);  // another current TMD
        Core_Call(ram, g.cpu, BeginMenuFrame);
        EXPECT_GT(DrawnBytes(g, 74), 0u);
        EXPECT_EQ(Ram_Read32(ram, 0x80190250), model) << "slot 3 is the current TMD";
        auto pair = [](int16_t a, int16_t b) { return uint32_t(uint16_t(a)) | uint32_t(uint16_t(b)) << 16; };
        EXPECT_EQ(int32_t(GteRegisterFile[GTE_TRX]), 30);
        EXPECT_EQ(int32_t(GteRegisterFile[GTE_TRY]), -20);
        EXPECT_EQ(int32_t(GteRegisterFile[GTE_TRZ]), 1000);
        EXPECT_EQ(GteRegisterFile[GTE_L11L12], pair(2048, 2048));
        EXPECT_EQ(GteRegisterFile[GTE_L13L21], pair(-2048, 0));
        EXPECT_EQ(GteRegisterFile[GTE_L22L23], pair(0, -2048));
        EXPECT_EQ(GteRegisterFile[GTE_L31L32], pair(4096, 0));
        EXPECT_EQ(int16_t(GteRegisterFile[GTE_L33]), -2048);
        for (size_t r : {GTE_LR1LR2, GTE_LR3LG1, GTE_LG2LG3, GTE_LB1LB2})
            EXPECT_EQ(GteRegisterFile[r], pair(4096, 4096)) << "colour register " << r;
        EXPECT_EQ(int16_t(GteRegisterFile[GTE_LB3]), 4096);
        for (size_t r : {GTE_RBK, GTE_GBK, GTE_BBK}) EXPECT_EQ(GteRegisterFile[r], 60u << 4) << "back colour " << r;
        EXPECT_EQ(GteRegisterFile[GTE_H] & 0xFFFF, 200u);
        Core_Call(ram, g.cpu, EndMenuFrame);
    });
}

TEST(ItemView, WithTheOptionOffOnlyTheQuantityIsSet) {
    InFirstFrame([](GameHarness& g) {
        uint8_t* ram = g.ram;
        Ram_Write8(ram, P + PLAYER_OPTION_ITEM_VIEW, 0);
        Ram_Write32(ram, MENU_QUANTITY, 9);
        Ram_Write16(ram, ITEM_VIEW_DISTANCE, 600);
        const uint32_t slot = Ram_Read32(ram, SLOT3);
        Load(g, 74);
        EXPECT_EQ(Ram_Read32(ram, MENU_QUANTITY), 1u);
        EXPECT_EQ(Loaded(g), 0);
        EXPECT_EQ(Ram_Read32(ram, SLOT3), slot);
        EXPECT_EQ(int16_t(Ram_Read16(ram, ITEM_VIEW_DISTANCE)), 600);
        Core_Call(ram, g.cpu, BeginMenuFrame);
        EXPECT_EQ(DrawnBytes(g, 74), 0u);
        Core_Call(ram, g.cpu, EndMenuFrame);
    });
}

// No room in the heap for the model: nothing is loaded, nothing read to
// address 0, and the drawer draws nothing.
TEST(ItemView, WithoutRoomNothingIsLoaded) {
    const std::string log = InFirstFrame([](GameHarness& g) {
        uint8_t* ram = g.ram;
        Ram_Write8(ram, P + PLAYER_OPTION_ITEM_VIEW, 1);
        std::vector<uint32_t> taken;
        for (uint32_t size : {65536u, 4096u, 256u, 16u}) {
            for (int k = 0; k < 4096; ++k) {
                const uint32_t b = Core_Call(ram, g.cpu, Mem_Alloc, {size});
                if (b == 0) break;
                taken.push_back(b);
            }
        }
        ASSERT_FALSE(taken.empty());
        const uint32_t low = Ram_Read32(ram, 0x80000000);
        Load(g, 74);
        EXPECT_EQ(Loaded(g), 0);
        EXPECT_EQ(Ram_Read32(ram, 0x80000000), low) << "nothing read to address 0";
        Core_Call(ram, g.cpu, BeginMenuFrame);
        EXPECT_EQ(DrawnBytes(g, 74), 0u);
        Core_Call(ram, g.cpu, EndMenuFrame);
        for (uint32_t b : taken) Core_Call(ram, g.cpu, Mem_Free, {b});
        Load(g, 74);
        EXPECT_EQ(Loaded(g), 1) << "with room again";
        Core_Call(ram, g.cpu, FreeMenuItemModel);
    });
    EXPECT_NE(log.find("[ERROR] LoadMenuItemModel: no room for the model of item 74"), std::string::npos);
}

// Archive 6 holds the items' models (index = item id) and, from file 120
// on, the still pictures. On the demo disc every item id below the pictures
// is a model the view takes whole, or no file (the view stays empty): item
// 0 is the short sword, the first weapon the equipment page lists in a new
// game, and a picture at its index was read as a model of 44 objects, each
// refused.
TEST(ItemView, EveryItemIdBelowThePicturesIsAModelOrNoFile) {
    const std::string log = InFirstFrame([](GameHarness& g) {
        Ram_Write8(g.ram, P + PLAYER_OPTION_ITEM_VIEW, 1);
        for (uint32_t item = 0; item < 120; ++item) {
            SCOPED_TRACE(item);
            Load(g, item);
            if (Loaded(g) == 1) {
                EXPECT_EQ(Ram_Read32(g.ram, Ram_Read32(g.ram, SLOT3)), 0x41u) << "a TMD image";
            }
        }
        Core_Call(g.ram, g.cpu, FreeMenuItemModel);
    });
    EXPECT_EQ(log.find("[WARN] TMD"), std::string::npos) << log.substr(0, 4000);
}
