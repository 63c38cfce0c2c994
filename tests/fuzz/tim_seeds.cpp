// Seeds for tim_fuzz: images and chains from our TIM writer.
#include "tests/fuzz/seed_support.h"
#include "tools/lib/tim_writer.h"

DM_SEED_MAIN({
    seed("4bit", tools::BuildTim(tools::MakeTim4(640, 0, 16, 16, 0, 480)));
    seed("8bit", tools::BuildTim(tools::MakeTim8(512, 256, 32, 8, 0, 481)));
    seed("16bit", tools::BuildTim(tools::MakeTim16(0, 0, 16, 8)));
    seed("chain", tools::BuildTimChain({tools::MakeTim4(640, 0, 16, 16, 0, 480), tools::MakeTim16(0, 256, 8, 8)}));
})
