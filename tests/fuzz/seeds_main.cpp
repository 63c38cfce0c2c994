// Seed corpora for the fuzz targets, made by our writers:
//   duskmoor-fuzz-seeds <target> <folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/lib/collision_writer.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/adpcm_writer.h"
#include "tools/lib/vab_writer.h"
#include "tools/lib/map_grid_writer.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/section_chain.h"

using namespace tools;

namespace {

// Appends the word low byte first whatever the host's byte order, so 0x1234 adds 34 12 00 00. The
// order of calls is therefore the order of fields in the seed.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// One collision query over one cell and a shape table.
std::vector<uint8_t> CollisionSeed(int32_t x, int32_t y, int32_t z, int32_t r, uint32_t height, uint32_t selector,
                                   const MapLayerRecord& lower, const MapLayerRecord& upper,
                                   const std::vector<CollisionShape>& shapes) {
    std::vector<uint8_t> b;
    // Six words fill the first 24 bytes. The casts keep the bit pattern of negative coordinates: y
    // = -300 goes in as 0xFFFFFED4, bytes D4 FE FF FF. The offsets after them are fixed too: dummy
    // cell at 24, real cell at 34, shape table from 44 to the end.
    for (uint32_t v : {uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(r), height, selector}) Put32(b, v);
    b.insert(b.end(), 10, 0);  // the dummy cell
    MapGridImage grid;
    grid.At(0, 0, 0) = lower;
    grid.At(0, 0, 1) = upper;
    const std::vector<uint8_t> g = BuildMapGrid(grid);
    // The builder returns a whole grid, but only its first 10 bytes, the cell filled in above, are
    // kept. Taking more would push the shape table away from offset 44.
    b.insert(b.end(), g.begin(), g.begin() + 10);
    const std::vector<uint8_t> t = BuildCollisionTable(shapes);
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

std::vector<std::vector<uint8_t>> CollisionSeeds() {
    CollisionShape all;
    // One op from each builder used here except SwitchLayer, which the two smaller shapes carry:
    // first in the list in one, after another op in the other.
    all.ops = {FlatFloor(-64),     Slab(-900, -1100),         Surface(-200),  Mark(-10),
               WallBlock(512, 0, -900, 1), InnerCorner(300, 0, -800, 2), OuterCorner(300, 0, -800, 3),
               DiagonalCorner(600, 0, -700, 0), Opening(100, 1900, 0, -1500, 0), Stairs(0, 0, 2047, 1, 128, 256),
               DiagonalStairs(0, 1000, 3000, 2, 100, 200), RawOp(99)};
    CollisionShape toggle;
    toggle.scale = 2048;
    toggle.ops = {SwitchLayer(), FlatFloor(-10)};
    CollisionShape second;
    second.ops = {Mark(5), SwitchLayer(), WallBlock(100, 0, -100, 0)};
    // Shape numbers 0 and 1 both stay inside the two-entry tables passed below.
    MapLayerRecord lower, upper;
    lower.height = 4;
    lower.shape = 0;
    upper.height = 9;
    upper.shape = 1;
    lower.rotation = 1;
    std::vector<std::vector<uint8_t>> seeds;
    // Two seeds per selector, ten in all. The second call swaps the layer records as well as the
    // table, so shape 1 now sits on the lower layer and shape 0 on the upper. The low bits of
    // 0x8300 and 0x200 are clear, so the OR leaves sel 0 to 4 intact.
    for (uint32_t sel = 0; sel < 5; ++sel) {
        seeds.push_back(CollisionSeed(600, -300, 900, 100, 1700 | 0x80000000u, sel | 0x8300, lower, upper, {all, toggle}));
        seeds.push_back(CollisionSeed(1000, 0, 1000, 300, 500 | 0x40000000u, sel | 0x200, upper, lower, {toggle, second}));
    }
    return seeds;
}

// Bank headers for the three kinds of table entry: the demo's banks, newer
// banks of 128 program records, and one of each cut short.
std::vector<std::vector<uint8_t>> BankHeaderSeeds() {
    std::vector<VabBankDef> banks = {DemoCommonBank(), DemoMapBank(0), DemoMapBank(1)};
    for (int programs = 1; programs <= 3; ++programs) {
        VabBankDef b;
        b.version = 5;
        for (int p = 0; p < programs; ++p) {
            // Lengths of 1120, 2240 and 3360 are multiples of 28, the samples in one ADPCM block.
            b.vags.push_back(EncodeAdpcm(SinePcm(64, 9000, 28 * 40 * (p + 1))));
            VabProgramDef prog;
            VabToneDef tone;
            // Sample numbers in a bank count from 1, so program p names the sample just pushed at
            // index p.
            tone.vag = int16_t(p + 1);
            prog.tones.push_back(tone);
            b.programs.push_back(prog);
        }
        banks.push_back(b);
    }
    std::vector<std::vector<uint8_t>> seeds;
    for (size_t i = 0; i < banks.size(); ++i) {
        const std::vector<uint8_t> h = BuildVabHeader(banks[i]);
        // Entry 0, 1 or a shared one by turns, so each kind meets each bank.
        std::vector<uint8_t> b{uint8_t(i + 3 * i)};
        b.insert(b.end(), h.begin(), h.end());
        seeds.push_back(b);
        // Banks 0, 2 and 4 also give a seed with only the first third of the header, rounded down,
        // which makes nine seeds from six banks.
        if (i % 2 == 0) {
            std::vector<uint8_t> cut{uint8_t(2 + 3 * i)};
            cut.insert(cut.end(), h.begin(), h.begin() + long(h.size() / 3));
            seeds.push_back(cut);
        }
    }
    return seeds;
}

// The demo disc's database, and copies with one section's length word
// grown past its table's room or past the file's end.
std::vector<std::vector<uint8_t>> GameDatabaseSeeds() {
    DemoDisc disc = BuildDemoDiscContent();
    std::vector<std::vector<uint8_t>> sections = GameDatabaseSectionList(disc.database);
    std::vector<std::vector<uint8_t>> seeds{BuildSectionChain(sections)};
    std::vector<std::vector<uint8_t>> big = sections;
    // The chain is built after the resize, so it stays well formed and only the section's size is
    // out of bounds.
    big[0].resize(7680 + 4, 0x11);  // one word more than the object types' room
    seeds.push_back(BuildSectionChain(big));
    // Halving the finished bytes leaves the length words in the front half as they were, so they
    // still describe the full data.
    std::vector<uint8_t> cut = seeds[0];
    cut.resize(cut.size() / 2);
    seeds.push_back(cut);
    return seeds;
}

// The demo maps' contents, and one with placements and a type list of its
// own.
std::vector<std::vector<uint8_t>> MapContentsSeeds() {
    std::vector<std::vector<uint8_t>> seeds{BuildMapContentsFile(DemoMapContents(0)),
                                            BuildMapContentsFile(DemoMapContents(1))};
    // A fresh copy of map 0's contents: whatever is not set below matches the first seed.
    MapContents c = DemoMapContents(0);
    c.enemyTypes[0].bytes[0] = 1;
    c.enemyTypes[0].SetActionOffset(0, 0);
    c.enemyTypes[0].SetActionOffset(3, 120);
    c.enemyTypes[1].bytes[0] = 2;
    c.enemies[0].kind = 1;
    c.objects[0].type = 0;
    seeds.push_back(BuildMapContentsFile(c));
    return seeds;
}

// Both files share one collision table, so they differ only by their grids.
std::vector<std::vector<uint8_t>> MapTileFileSeeds() {
    return {BuildMapTileFile(DemoMap0Grid(), DemoCollisionTable()),
            BuildMapTileFile(DemoMap1Grid(), DemoCollisionTable())};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <target> <folder>\n", argv[0]);
        return 2;
    }
    const std::string target = argv[1];
    std::vector<std::vector<uint8_t>> seeds;
    if (target == "collision_program_fuzz") seeds = CollisionSeeds();
    if (target == "bank_header_fuzz") seeds = BankHeaderSeeds();
    if (target == "game_database_fuzz") seeds = GameDatabaseSeeds();
    if (target == "map_contents_fuzz") seeds = MapContentsSeeds();
    if (target == "map_tile_file_fuzz") seeds = MapTileFileSeeds();
    // An unknown target matches none of the names and ends here, before any folder is made.
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds for %s\n", target.c_str());
        return 1;
    }
    // Makes missing parent folders too, and accepts a folder that already exists.
    std::filesystem::create_directories(argv[2]);
    for (size_t i = 0; i < seeds.size(); ++i) {
        // Binary mode keeps 0x0A bytes from being expanded on Windows. A rerun replaces files of
        // the same number and leaves others in the folder.
        std::ofstream out(std::string(argv[2]) + "/seed" + std::to_string(i), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
    }
    return 0;
}
