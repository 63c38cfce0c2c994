// Seeds for iso_lookup_fuzz: cooked images from our disc writer.
#include "tests/fuzz/seed_support.h"
#include "tools/lib/disc_writer.h"

// Builds one image with a lone root file and one with directories two deep, using names the fuzzer
// searches for; an image over its 64-sector limit would be skipped.
DM_SEED_MAIN({
    seed("flat", tools::BuildIso({{"GAME.EXE", std::vector<uint8_t>(2048, 1)}}).sectors);
    seed("nested", tools::BuildIso({{"DATA/MAPS/MAP01.BIN", std::vector<uint8_t>(100, 2)},
                                    {"DATA/TALK.BIN", std::vector<uint8_t>(10, 3)},
                                    {"GAME.EXE", std::vector<uint8_t>(10, 4)}})
                       .sectors);
})
