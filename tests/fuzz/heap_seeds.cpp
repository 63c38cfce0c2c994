// Seeds for heap_fuzz: heap sizes and operation runs as the target reads
// them (size word, start offset, then operation bytes and their operands).
#include "tests/fuzz/seed_support.h"

DM_SEED_MAIN({
    std::vector<uint8_t> run;
    fuzz::AppendWord(run, 0x10000);
    run.push_back(0);
    // allocate 0x100 into slot 0, 0x80 into slot 1, release 0, resize 1, extend.
    run.insert(run.end(), {0x00, 0x00, 0x01, 0x10, 0x80, 0x00, 0x02, 0x13, 0x00, 0x02, 0x04, 0x00, 0x10});
    seed("alloc_release_resize", run);
    std::vector<uint8_t> stray;
    fuzz::AppendWord(stray, 0x2000);
    stray.push_back(4);
    stray.insert(stray.end(), {0x00, 0x40, 0x00, 0x05, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x10, 0x00});
    seed("stray_write", stray);
})
