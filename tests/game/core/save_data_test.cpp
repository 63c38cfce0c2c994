#include "game/core/save_data.h"

#include <functional>
#include <random>

#include "tests/game/core/save_state_support.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/save_writer.h"

namespace {

using namespace save_support;

constexpr uint32_t IMAGE = 0x80100000;
// The image's bytes that no range fills.
const std::vector<uint32_t> GAP_BYTES = {14597, 14802, 14803, 14886, 14887, 14888, 14889,
                                         14890, 14891, 14892, 14893, 14913};

struct SaveDataTest : GuestFixture {
    std::mt19937 rng{20240521};
    void RandomFill(uint32_t addr, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) W8(addr + i, uint8_t(rng()));
    }
    std::vector<uint8_t> Image() const { return ReadBytes(IMAGE, SAVE_DATA_SIZE); }
};

// Pack followed by unpack gives every saved range back byte for byte, the
// four ids after the map id become the map id, and the spell records keep
// their other 25 bytes.
TEST_F(SaveDataTest, PackThenUnpackRestoresEveryRange) {
    for (auto [addr, size] : SavedRanges()) RandomFill(addr, size);
    RandomFill(SPELLS, 64 * 26);
    W8(MAP_IDS, 7);
    std::vector<std::vector<uint8_t>> before;
    for (auto [addr, size] : SavedRanges()) before.push_back(ReadBytes(addr, size));
    std::vector<uint8_t> spellsBefore = ReadBytes(SPELLS, 64 * 26);

    Args(IMAGE);
    Call(PackSaveData);
    // Everything else in RAM changes: the image alone must bring it back.
    for (auto [addr, size] : SavedRanges()) RandomFill(addr, size);
    Args(IMAGE);
    Call(UnpackSaveData);

    auto ranges = SavedRanges();
    for (size_t i = 0; i < ranges.size(); ++i) {
        auto [addr, size] = ranges[i];
        std::vector<uint8_t> want = before[i];
        if (addr == MAP_IDS) want = {7, 7, 7, 7, 7};
        EXPECT_EQ(ReadBytes(addr, size), want) << std::hex << "range at 0x" << addr;
    }
    std::vector<uint8_t> spellsAfter = ReadBytes(SPELLS, 64 * 26);
    for (uint32_t i = 0; i < 64 * 26; ++i)
        if (i % 26 != 0) {
            ASSERT_EQ(spellsAfter[i], spellsBefore[i]) << "spell record byte " << i;
        }
}

// The image the game packs is the one our writer builds from the same
// state, offset for offset; the gap bytes keep what the buffer held.
TEST_F(SaveDataTest, PackedImageIsTheWritersLayoutAndLeavesTheGaps) {
    tools::SaveStateDef state = tools::SampleSaveState();
    state.mapIds = {3, 1, 2, 4, 6};
    PlaceState(ram, state);
    Ram_Fill(ram, IMAGE, 0xEE, SAVE_DATA_SIZE);
    Args(IMAGE);
    Call(PackSaveData);
    std::vector<uint8_t> image = Image();
    std::vector<uint8_t> want = tools::BuildSaveData(state);
    for (uint32_t g : GAP_BYTES) {
        EXPECT_EQ(image[g], 0xEE) << "gap byte " << g << " was written";
        want[g] = 0xEE;
    }
    for (uint32_t i = 0; i < SAVE_DATA_SIZE; ++i) ASSERT_EQ(image[i], want[i]) << "image byte " << i;
}

// Unpacking the writer's image gives its state; the gap bytes are never
// read (two images apart only in them unpack alike).
TEST_F(SaveDataTest, UnpackOfTheWritersImageGivesItsStateAndIgnoresTheGaps) {
    tools::SaveStateDef state = tools::SampleSaveState();
    state.mapIds = {5, 9, 9, 9, 9};
    std::vector<uint8_t> image = tools::BuildSaveData(state);
    WriteBytes(IMAGE, image);
    Args(IMAGE);
    Call(UnpackSaveData);
    ExpectState(ram, state);
    RamSnapshot after(ram);

    for (uint32_t g : GAP_BYTES) image[g] = 0xA5;
    WriteBytes(IMAGE, image);
    for (auto [addr, size] : SavedRanges()) Ram_Fill(ram, addr, 0, size);
    Args(IMAGE);
    Call(UnpackSaveData);
    EXPECT_EQ(after.ChangedOutside(ram, {{IMAGE, IMAGE + SAVE_DATA_SIZE}}), "");
}

// A record for map 3 travels in the image with its offset and block.
TEST_F(SaveDataTest, AMapRecordTravelsWithItsOffset) {
    tools::SaveStateDef state;
    state.mapIds = {3, 3, 3, 3, 3};
    tools::MapRecordDef rec;
    for (int o = 0; o < 396; ++o) rec.Param0(uint8_t(o));
    state.records[3] = rec;
    WriteBytes(IMAGE, tools::BuildSaveData(state));
    Args(IMAGE);
    Call(UnpackSaveData);
    uint16_t off = R16(OFFSETS + 6);
    ASSERT_NE(off, 0xFFFF);
    std::vector<uint8_t> bytes = tools::EncodeMapRecord(rec);
    EXPECT_EQ(ReadBytes(HEAP + off, bytes.size()), bytes);
    EXPECT_EQ(R32(HEAP + off - 4), 12u) << "owner word at rest: map 3 x 4";
    for (uint32_t m = 0; m < 10; ++m)
        if (m != 3) {
            EXPECT_EQ(R16(OFFSETS + 2 * m), 0xFFFF);
        }
}

// What an image must be before it may be unpacked: a map of 0-9, a language
// of 0-2, a heap chain that ends at its end header, offsets that name the
// used blocks of their own maps.
TEST(SaveDataSound, AcceptsTheGamesOwnImagesAndRefusesDamagedOnes) {
    constexpr uint32_t H = SD_MAP_STATE_HEAP, O = SD_MAP_STATE_OFFSETS;
    auto put16 = [](std::vector<uint8_t>& d, uint32_t at, uint16_t v) {
        d[at] = uint8_t(v);
        d[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [](std::vector<uint8_t>& d, uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + uint32_t(i)] = uint8_t(v >> (8 * i));
    };
    auto get32 = [](const std::vector<uint8_t>& d, uint32_t at) {
        return uint32_t(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24);
    };
    const tools::SaveStateDef sample = tools::SampleSaveState();  // records for maps 0 and 3
    struct Case {
        const char* what;
        bool sound;
        std::function<void(std::vector<uint8_t>&)> edit;
    };
    const std::vector<Case> cases = {
        {"the sample", true, [](std::vector<uint8_t>&) {}},
        {"map 9", true, [](std::vector<uint8_t>& d) { d[0] = 9; }},
        {"map 10", false, [](std::vector<uint8_t>& d) { d[0] = 10; }},
        {"map 200", false, [](std::vector<uint8_t>& d) { d[0] = 200; }},
        {"language 2", true, [&](std::vector<uint8_t>& d) { put16(d, SD_LANGUAGE, 2); }},
        {"language 3", false, [&](std::vector<uint8_t>& d) { put16(d, SD_LANGUAGE, 3); }},
        {"language -1", false, [&](std::vector<uint8_t>& d) { put16(d, SD_LANGUAGE, 0xFFFF); }},
        {"all zero heap", false, [&](std::vector<uint8_t>& d) { std::fill(&d[H], &d[H + 14336], 0); }},
        {"end header moved", false, [&](std::vector<uint8_t>& d) { d[H + 14332] = 0; }},
        {"end header early", false,
         [&](std::vector<uint8_t>& d) { d[H + 12 + get32(d, H + 4) + 12 + get32(d, H + 12 + get32(d, H + 4) + 4)] = 255; }},
        {"first size +16", false, [&](std::vector<uint8_t>& d) { put32(d, H + 4, get32(d, H + 4) + 16); }},
        {"first size not x4", false, [&](std::vector<uint8_t>& d) { put32(d, H + 4, get32(d, H + 4) + 2); }},
        {"size past the arena", false, [&](std::vector<uint8_t>& d) { put32(d, H + 4, 0xFFFFFFF0u); }},
        {"a loading block", false, [&](std::vector<uint8_t>& d) { d[H] = 3; }},
        {"a cached block of its map", true, [&](std::vector<uint8_t>& d) { d[H] = 1; }},
        {"owner 40", false, [&](std::vector<uint8_t>& d) { put32(d, H + 8, 40); }},
        {"owner not x4", false, [&](std::vector<uint8_t>& d) { put32(d, H + 8, 2); }},
        {"owner of the other map", false, [&](std::vector<uint8_t>& d) { put32(d, H + 8, 12); }},
        {"offset into the data", false, [&](std::vector<uint8_t>& d) { put16(d, O, 16); }},
        {"offset to the free block", false,
         [&](std::vector<uint8_t>& d) { put16(d, O + 6, uint16_t(get32(d, H + 4) + 12 + 12 + get32(d, H + 12 + get32(d, H + 4) + 4) + 12)); }},
        {"offset of a map without a block", false, [&](std::vector<uint8_t>& d) { put16(d, O + 2, 12); }},
        {"a used block no offset names", false, [&](std::vector<uint8_t>& d) { put16(d, O, 0xFFFF); }},
        {"a freed block keeps its owner", true,
         [&](std::vector<uint8_t>& d) {
             d[H] = 0;
             put16(d, O, 0xFFFF);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = tools::BuildSaveData(sample);
        c.edit(d);
        EXPECT_EQ(SaveData_Sound(d.data()), c.sound) << c.what;
    }
}

}  // namespace
