// Model packs as the start-up data registers them and as the scene pass
// loads them, damaged packs and model files, the map's decorations, TIM
// chains into video memory and the fixed-model drawer.
#include "game/render/model_packs.h"

#include <string>

#include "core/bios.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/disc_queue.h"
#include "game/core/game_heap.h"
#include "game/core/map_grid.h"
#include "game/render/anim_cache.h"
#include "game/render/graphics.h"
#include "game/render/model_draw.h"
#include "game/render/scroll_textures.h"
#include "game/render/vertex_cache.h"
#include "platform/geometry/gte.h"
#include "platform/gpu/vram.h"
#include "tests/game/render/model_pack_support.h"
#include "tests/game/render/world_render_fixture.h"
#include "tools/lib/collision_writer.h"
#include "tools/lib/database_writer.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/tim_writer.h"

namespace {

using namespace model_support;
using tools::TmdVector;

constexpr uint32_t FILE_AREA = 0x80088E44;  // where the database puts model file 2
constexpr uint32_t SENTINEL = 0x13572468;

std::vector<TmdVector> Square(int16_t half, int16_t z = 0) {
    return {{int16_t(-half), int16_t(-half), z}, {half, int16_t(-half), z}, {int16_t(-half), half, z}, {half, half, z}};
}

std::vector<uint8_t> PaddedTo(std::vector<uint8_t> pack, uint32_t length) {
    pack.resize(length, 0);
    for (int i = 0; i < 4; ++i) pack[size_t(i)] = uint8_t(length >> (8 * i));
    return pack;
}

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

tools::ModelPack AnimatedPack() {
    tools::ModelPack p;
    p.objects = {QuadObject(Square(100))};
    p.animated = true;
    p.streams = {tools::FullStream(Square(100)), tools::FullStream(Square(200))};
    tools::KeyFrame k;
    k.duration = 8;
    k.target = 1;
    k.build = {0};
    p.animations = {tools::Animation{{k}}};
    return p;
}

struct ModelPacksTest : WorldRenderFixture {
    void SetUp() override {
        WorldRenderFixture::SetUp();
        for (uint32_t s = 0; s < MODEL_PACK_SLOTS; ++s) W32(ModelPackEntry(s), SENTINEL);
        W32(CURRENT_VERTEX_ARRAY, SENTINEL);
        W32(ANIM_CACHE_SLOTS, SENTINEL);
    }
    std::string RegisterFile(uint32_t first, const std::vector<uint8_t>& file, uint32_t size = 0) {
        WriteBytes(FILE_AREA, file);
        StartCapture();
        ModelPacks_RegisterFile(ram, cpu, first, FILE_AREA, size ? size : uint32_t(file.size()));
        return EndCapture();
    }
};

TEST_F(ModelPacksTest, AModelFileRegistersItsNonEmptyRecordsAndConvertsTheirModels) {
    // A file of two records, an empty one of 4 bytes and a pack of 1200,
    // registered from slot 40: the empty one leaves slot 40 as it was, the
    // pack takes slot 41.
    const std::vector<tools::TmdObject> objects = {QuadObject(Square(300)), QuadObject(Square(50))};
    const std::vector<uint8_t> pack = PaddedTo(tools::BuildStaticPack(objects), 1200);
    WriteBytes(FILE_AREA, tools::BuildModelFile({tools::EmptyModelPackRecord(), pack}));
    Args(40, FILE_AREA);
    Call(RegisterModelPacks);
    const uint32_t record = FILE_AREA + 4 + 4;
    EXPECT_EQ(R32(ModelPackEntry(40)), SENTINEL);
    EXPECT_EQ(R32(ModelPackEntry(41)), record);
    EXPECT_EQ(R32(ModelPackEntry(42)), SENTINEL);
    const uint32_t tmd = record + R32(record + PACK_TMD);
    EXPECT_EQ(R32(CURRENT_TMD), tmd);
    const auto converted = tools::BuildTmd(objects, 0, tools::TmdIndexForm::ByteOffsets);
    EXPECT_EQ(ReadBytes(tmd, converted.size()), converted);

    // The table's last slot is the last one written: the words after the
    // table (the current vertex array, the first animation-cache slot) stay.
    const std::vector<uint8_t> small = tools::BuildStaticPack({QuadObject(Square(10))});
    const std::string log = RegisterFile(574, tools::BuildModelFile({small, small, small, small}));
    EXPECT_EQ(R32(ModelPackEntry(574)), FILE_AREA + 4);
    EXPECT_EQ(R32(ModelPackEntry(575)), FILE_AREA + 4 + small.size());
    EXPECT_EQ(R32(CURRENT_VERTEX_ARRAY), SENTINEL);
    EXPECT_EQ(R32(ANIM_CACHE_SLOTS), SENTINEL);
    EXPECT_NE(log.find("[ERROR] Model file 0x80088E44: records from 2 on would pass the last model-pack slot"),
              std::string::npos)
        << log;
}

TEST_F(ModelPacksTest, AFileRegistersItsCountOfRecordsAndASelectedPacksTmdIsCurrent) {
    // A count of 1 before two records: the second is not the file's.
    const std::vector<uint8_t> small = tools::BuildStaticPack({QuadObject(Square(10))});
    std::vector<uint8_t> file = tools::BuildModelFile({small, small});
    file[0] = 1;
    file[1] = 0;
    RegisterFile(40, file);
    EXPECT_EQ(R32(ModelPackEntry(40)), FILE_AREA + 4);
    EXPECT_EQ(R32(ModelPackEntry(41)), SENTINEL);

    // Selecting slot 40 makes its TMD the current one.
    W32(CURRENT_TMD, SENTINEL);
    Args(40);
    Call(SelectModelPack);
    const uint32_t tmd = FILE_AREA + 4 + R32(FILE_AREA + 4 + 8);
    EXPECT_EQ(Result(), tmd);
    EXPECT_EQ(R32(CURRENT_TMD), tmd);
}

TEST_F(ModelPacksTest, DamagedPacksAreRefusedAndTheWalkStopsAtTheEndOfTheFile) {
    const std::vector<uint8_t> good = tools::BuildStaticPack({QuadObject(Square(10))});
    const std::vector<uint8_t> animated = tools::BuildModelPack(AnimatedPack());
    const tools::ModelPackLayout layout = tools::ModelPackLayoutOf(AnimatedPack());
    struct Case {
        const char* what;
        std::vector<uint8_t> pack;
    };
    std::vector<Case> cases;
    {
        auto p = good;
        Set32(p, PACK_TMD, uint32_t(p.size()) - 8);
        cases.push_back({"a TMD past the pack", p});
    }
    {
        cases.push_back({"a TMD of no objects", tools::BuildStaticPack({})});
    }
    {
        auto p = good;
        Set32(p, 20 + 8, 0x01000000);  // the TMD's object count
        cases.push_back({"more objects than the pack holds", p});
    }
    {
        auto p = animated;
        Set32(p, PACK_STREAMS, uint32_t(p.size()));
        cases.push_back({"a stream table past the pack", p});
    }
    {
        auto p = animated;
        Set32(p, PACK_ANIMATIONS, 0xFFFFFFF0);
        cases.push_back({"an animation table past the pack", p});
    }
    {
        std::vector<uint8_t> p(16, 0);
        Set32(p, 0, 16);
        Set32(p, PACK_ANIMATED, 1);
        cases.push_back({"an animated head cut short", p});
    }
    for (const Case& c : cases) {
        W32(ModelPackEntry(60), SENTINEL);
        W32(ModelPackEntry(61), SENTINEL);
        const std::string log = RegisterFile(60, tools::BuildModelFile({c.pack, good}));
        EXPECT_EQ(R32(ModelPackEntry(60)), SENTINEL) << c.what << log;
        EXPECT_EQ(R32(ModelPackEntry(61)), FILE_AREA + 4 + c.pack.size()) << c.what << ": the next record still counts";
        EXPECT_NE(log.find("[ERROR] Model file 0x80088E44: the pack of slot 60 is damaged: not registered"),
                  std::string::npos)
            << c.what << log;
    }

    // A record that runs past the file, and one that starts past it, end
    // the walk.
    W32(ModelPackEntry(60), SENTINEL);
    W32(ModelPackEntry(61), SENTINEL);
    std::vector<uint8_t> file = tools::BuildModelFile({good, good, good});
    std::string log = RegisterFile(60, file, uint32_t(4 + good.size() + good.size() - 1));
    EXPECT_EQ(R32(ModelPackEntry(60)), FILE_AREA + 4);
    EXPECT_EQ(R32(ModelPackEntry(61)), SENTINEL);
    EXPECT_NE(log.find("record 1 of " + std::to_string(good.size()) + " bytes runs past the file"), std::string::npos) << log;
    log = RegisterFile(70, file, uint32_t(4 + 2 * good.size()));
    EXPECT_EQ(R32(ModelPackEntry(71)), FILE_AREA + 4 + good.size());
    EXPECT_EQ(R32(ModelPackEntry(72)), SENTINEL);
    EXPECT_NE(log.find("record 2 lies past the file"), std::string::npos) << log;

    // One pack registered by itself is checked the same way.
    WriteBytes(PACK_AREA, cases[0].pack);
    Args(90, PACK_AREA);
    Call(RegisterModelPack);
    EXPECT_EQ(R32(ModelPackEntry(90)), SENTINEL);
    PlacePack(*this, 90, PACK_AREA, animated);
    EXPECT_EQ(R32(ModelPackEntry(90)), PACK_AREA);
    EXPECT_EQ(R32(CURRENT_TMD), PACK_AREA + layout.tmd);
    Args(90);
    Call(SelectModelPack);
    EXPECT_EQ(Result(), PACK_AREA + layout.tmd);
    W32(ModelPackEntry(91), 0);
    W32(CURRENT_TMD, 0x80123456);
    Args(91);
    Call(SelectModelPack);
    EXPECT_EQ(Result(), 0u);
    EXPECT_EQ(R32(CURRENT_TMD), 0x80123456u);
}

// Decorations on tile (3, 5) less 50 units of z: map cell (3, 4), the upper
// layer at height 2 (y -256), the lower at height 4 (y -512), both flat
// floors.
struct DecorationTest : ModelPacksTest {
    static constexpr uint32_t SOURCE = 0x80150000;
    void SetUp() override {
        ModelPacksTest::SetUp();
        tools::MapGridImage grid;
        tools::MapLayerRecord lower, upper;
        lower.height = 4;
        upper.height = 2;
        grid.At(3, 4, 0) = lower;
        grid.At(3, 4, 1) = upper;
        WriteBytes(MAP_GRID, tools::BuildMapGrid(grid));
        tools::CollisionShape flat;
        flat.ops = {tools::FlatFloor(0)};
        WriteBytes(COLLISION_PROGRAM, tools::BuildCollisionTable({flat}));
        Ram_Fill(ram, MAP_DECORATIONS, 0x77, MAP_DECORATION_SIZE * MAP_DECORATION_COUNT);
        tools::MapContents none;
        WriteBytes(SOURCE, tools::DecorationBytes(none));
    }
    void Source(uint32_t i, const tools::DecorationRecord& d) {
        tools::MapContents c;
        c.decorations[0] = d;
        const std::vector<uint8_t> bytes = tools::DecorationBytes(c);
        WriteBytes(SOURCE + 16 * i, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16));
    }
    int32_t S(uint32_t a) const { return int32_t(R32(a)); }
};

TEST_F(DecorationTest, DecorationsStandOnTheirLayersFloorWithARandomPhase) {
    tools::DecorationRecord d;
    d.slot = 7;
    d.phases = 3;
    d.framesPerPhase = 5;
    d.layerMask = 2;
    d.tileX = 3;
    d.tileZ = 5;
    d.xOffset = 100;
    d.zOffset = -50;
    d.height = -64;
    Source(0, d);
    d.layerMask = 1;
    Source(1, d);
    d.phases = 0;
    Source(2, d);
    Args(SOURCE);
    Call(SetupMapDecorations);
    // Tile (3, 5) and offsets (100, -50): x 3 x 2048 + 100 = 6244, z 5 x 2048
    // - 50 = 10190; on the upper floor (-256) and 64 up: y -320.
    const uint32_t a = MapDecorationAddr(0);
    EXPECT_EQ(R16(a + MD_SLOT), 7u);
    EXPECT_EQ(R8(a + MD_LAYER_MASK), 2u);
    EXPECT_EQ(R8(a + MD_PHASES), 3u);
    EXPECT_EQ(R8(a + MD_PERIOD), 5u);
    EXPECT_EQ(S(a + MD_X), 6244);
    EXPECT_EQ(S(a + MD_Z), 10190);
    EXPECT_EQ(S(a + MD_Y), -320);
    EXPECT_LT(R8(a + MD_PHASE), 3u);
    // Layer mask 1 stands on the lower floor.
    EXPECT_EQ(S(MapDecorationAddr(1) + MD_Y), -576);
    // No phases: phase 0 whatever the random number.
    EXPECT_EQ(R8(MapDecorationAddr(2) + MD_PHASE), 0u);
    // An empty record gets its id and nothing else.
    const uint32_t e = MapDecorationAddr(3);
    EXPECT_EQ(R16(e + MD_SLOT), 0xFFFFu);
    EXPECT_EQ(R8(e + MD_LAYER_MASK), 0x77u);
    EXPECT_EQ(R32(e + MD_X), 0x77777777u);
}

TEST_F(DecorationTest, PhasesAreSpreadOverTheCountAndRecordsPastTheSectionAreEmpty) {
    Bios_SetRandSeed(12345);
    tools::DecorationRecord d;
    d.slot = 1;
    d.phases = 4;
    d.layerMask = 2;
    d.tileX = 3;
    d.tileZ = 5;
    for (uint32_t i = 0; i < MAP_DECORATION_COUNT; ++i) Source(i, d);
    Args(SOURCE);
    Call(SetupMapDecorations);
    int seen[4] = {};
    for (uint32_t i = 0; i < MAP_DECORATION_COUNT; ++i) {
        const uint8_t phase = R8(MapDecorationAddr(i) + MD_PHASE);
        ASSERT_LT(phase, 4u) << i;
        ++seen[phase];
    }
    for (int p = 0; p < 4; ++p) EXPECT_GT(seen[p], 10) << "phase " << p;

    // A section of three records: the other 125 are none.
    Decorations_Setup(ram, cpu, SOURCE, 3 * DECORATION_SOURCE_SIZE);
    EXPECT_EQ(R16(MapDecorationAddr(2) + MD_SLOT), 1u);
    for (uint32_t i = 3; i < MAP_DECORATION_COUNT; ++i) EXPECT_EQ(R16(MapDecorationAddr(i) + MD_SLOT), 0xFFFFu) << i;

    // The 128 records end at 0x80197228 + 128 x 24: the word after them
    // stays, whatever follows the source records.
    W32(0x80197228 + 128 * 24, SENTINEL);
    Source(128, d);
    Args(SOURCE);
    Call(SetupMapDecorations);
    EXPECT_EQ(R32(0x80197228 + 128 * 24), SENTINEL);
}

TEST_F(ModelPacksTest, ATimChainUploadsEachPaletteBeforeItsPixelsAndStopsAtTheFirstOtherWord) {
    const tools::TimImage first = tools::MakeTim4(704, 300, 32, 8, 704, 480);
    const tools::TimImage second = tools::MakeTim16(760, 320, 6, 5);
    std::vector<uint8_t> chain = tools::BuildTimChain({first, second});
    const size_t end = chain.size();
    chain.insert(chain.end(), {0x11, 0, 0, 0});
    // A third image after the stop word is never read.
    const std::vector<uint8_t> third = tools::BuildTim(tools::MakeTim16(800, 320, 4, 4));
    chain.insert(chain.end(), third.begin(), third.end());
    const uint32_t at = PACK_AREA;
    WriteBytes(at, chain);
    GR_VramFill(0, 0, VRAM_WIDTH, VRAM_HEIGHT, 0, 0, 0);
    Args(at);
    Call(UploadTimChain);
    auto read = [](int16_t x, int16_t y, int16_t w, int16_t h) {
        std::vector<uint16_t> px(size_t(w) * size_t(h));
        GR_VramRead(VramRect{x, y, w, h}, px.data());
        return px;
    };
    EXPECT_EQ(read(first.paletteX, first.paletteY, first.paletteW, first.paletteH), first.palette);
    EXPECT_EQ(read(first.x, first.y, first.w, first.h), first.pixels);
    EXPECT_EQ(read(second.x, second.y, second.w, second.h), second.pixels);
    EXPECT_EQ(read(800, 320, 4, 4), std::vector<uint16_t>(16, 0));
    EXPECT_EQ(R32(0x8007914C), at + uint32_t(end));
}

// The scene pass's packs in ModelPackHeap (their loading through the disc
// queue from the demo disc's archive 0 is tested with the demo's models).
struct PackLoadTest : ModelPacksTest {
    void SetUp() override {
        ModelPacksTest::SetUp();
        // An idle disc queue for the heap's waits.
        W32(CD_QUEUE_HEAD, CD_QUEUE_SLOTS);
        W32(CD_QUEUE_TAIL, CD_QUEUE_SLOTS);
        Core_Call(ram, cpu, BlockHeap_Init, {MODEL_PACK_HEAP, MODEL_PACK_HEAP_SIZE});
        for (uint32_t s = 0; s < MODEL_PACK_SLOTS; ++s) W32(ModelPackEntry(s), 0);
    }
    uint32_t Loaded(uint32_t slot) {
        Args(slot);
        Call(GetLoadedModelPack);
        return Result();
    }
    // A block as RequestModelPack leaves it (the slot's, loading, tagged),
    // then the read's end: the file in the block and the completion routine
    // through the dispatcher, as the disc queue calls it.
    uint32_t Load(uint32_t slot, uint32_t sectors, const std::vector<uint8_t>& file) {
        const uint32_t block = Core_Call(ram, cpu, BlockHeap_Alloc, {MODEL_PACK_HEAP, sectors * 2048, ModelPackEntry(slot)});
        Core_Call(ram, cpu, BlockHeap_SetState, {block, BLOCK_LOADING});
        Core_Call(ram, cpu, BlockHeap_SetTag, {block, slot});
        EXPECT_EQ(Loaded(slot), 0u) << "not while it loads";
        WriteBytes(block, file);
        Core_CallAddressWith(ram, cpu, 0x80034A98, {block, sectors});
        return block;
    }
};

TEST_F(PackLoadTest, APackIsUsableOnceLoadedAndConverted) {
    const std::vector<tools::TmdObject> objects = {QuadObject(Square(64))};
    const uint32_t pack = Load(200, 1, tools::BuildStaticPack(objects));
    EXPECT_EQ(R32(ModelPackEntry(200)), pack);
    EXPECT_EQ(R8(pack - BLOCK_HEADER_SIZE + BLOCK_STATE), BLOCK_USED);
    EXPECT_EQ(Loaded(200), pack);
    const auto converted = tools::BuildTmd(objects, 0, tools::TmdIndexForm::ByteOffsets);
    EXPECT_EQ(ReadBytes(pack + R32(pack + PACK_TMD), converted.size()), converted);
    // Not wanted this frame: still usable until the heap takes it back.
    W8(pack - BLOCK_HEADER_SIZE + BLOCK_STATE, BLOCK_CACHED);
    EXPECT_EQ(Loaded(200), pack);
    // Resident slots are used as they are; slots past the table are none.
    W32(ModelPackEntry(50), 0x80123450);
    EXPECT_EQ(Loaded(50), 0x80123450u);
    W32(ModelPackEntry(103), 0x80123460);
    EXPECT_EQ(Loaded(103), 0x80123460u);
    // Slot 104 is the first whose pack is used only once loaded (Load
    // checks it is none while it loads).
    const uint32_t first = Load(104, 1, tools::BuildStaticPack(objects));
    EXPECT_EQ(Loaded(104), first);
    EXPECT_EQ(Loaded(576), 0u);
    EXPECT_EQ(Loaded(0xFFFF), 0u);
}

TEST_F(PackLoadTest, NothingIsAskedForWithoutAMemberAndADamagedPackLeavesTheSlotEmpty) {
    // No archive registered, an unknown archive, a slot past the table: no
    // block is taken.
    for (auto [archive, index, slot] : {std::tuple{0u, 1u, 300u}, {7u, 0u, 300u}, {0u, 0u, 576u}}) {
        Args(archive, index, slot);
        Call(RequestModelPack);
    }
    EXPECT_EQ(R32(ModelPackEntry(300)), 0u);
    EXPECT_EQ(R8(MODEL_PACK_HEAP + BLOCK_STATE), BLOCK_FREE);
    EXPECT_EQ(R32(MODEL_PACK_HEAP + BLOCK_SIZE), MODEL_PACK_HEAP_SIZE - 16);

    // A pack longer than its one-sector block arrives: refused, the block
    // freed, the slot empty again (asked for anew when next wanted).
    std::vector<uint8_t> bad = tools::BuildStaticPack({QuadObject(Square(64))});
    Set32(bad, PACK_LENGTH, 4096);
    StartCapture();
    const uint32_t block = Load(300, 1, bad);
    const std::string log = EndCapture();
    EXPECT_NE(log.find("[ERROR] OnModelPackLoaded: the pack of slot 300 is damaged: not used"), std::string::npos) << log;
    EXPECT_EQ(R32(ModelPackEntry(300)), 0u);
    EXPECT_EQ(R8(block - BLOCK_HEADER_SIZE + BLOCK_STATE), BLOCK_FREE);
    EXPECT_EQ(Loaded(300), 0u);
}

TEST_F(ModelPacksTest, TheFixedModelIsObjectZeroOfTmdSlotThreeUnderAFixedLight) {
    FrameTablesOnly();
    const std::vector<uint8_t> tmd = tools::BuildTmd({QuadObject(Square(200, 0))});
    WriteBytes(PACK_AREA, tmd);
    Args(3, PACK_AREA);
    Call(RegisterTmd);
    W32(CURRENT_TMD, 0);
    auto& g = cpu.r;
    for (size_t r = 0; r < 64; ++r) g[GTE_DATA + r] = 0;
    g[GTE_DATA + GTE_RT11RT12] = 0x1000;
    g[GTE_DATA + GTE_RT22RT23] = 0x1000;
    g[GTE_DATA + GTE_RT33] = 0x1000;
    g[GTE_DATA + GTE_TRZ] = 2000;
    g[GTE_DATA + GTE_OFX] = 160u << 16;
    g[GTE_DATA + GTE_OFY] = 120u << 16;
    const uint32_t before = R32(PACKET_BUFFERS + PB_CURRENT);
    Call(DrawFixedModel);
    EXPECT_EQ(R32(CURRENT_TMD), PACK_AREA);
    EXPECT_EQ(cpu.r[GTE_DATA + GTE_RBK], 60u << 4);
    EXPECT_EQ(cpu.r[GTE_DATA + GTE_H] & 0xFFFF, 200u);
    EXPECT_EQ(R32(FOG_DISTANCE), 23000u);
    // One textured quad: 40 bytes, linked at its mean depth 2000 / 4.
    EXPECT_EQ(R32(PACKET_BUFFERS + PB_CURRENT), before + 40);
    EXPECT_EQ(R32(FRAME_ORDERING_TABLES + 4 * 500) & 0xFFFFFF, before & 0xFFFFFF);
    // An empty slot 3 draws nothing.
    Args(3, 0);
    Call(SetTmdSlot);
    Call(DrawFixedModel);
    EXPECT_EQ(R32(PACKET_BUFFERS + PB_CURRENT), before + 40);
}

}  // namespace
