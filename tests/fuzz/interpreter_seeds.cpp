// Seeds for interpreter_fuzz: small routines in the console's instruction
// encoding (published MIPS I formats): a return, a loop, a call into the
// heap, and the routine that hands itself to the GPU command queue.
#include "tests/fuzz/seed_support.h"
#include "tests/core/interpreter/mips_encode.h"

namespace {
std::vector<uint8_t> Code(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) fuzz::AppendWord(out, w);
    return out;
}
}  // namespace

DM_SEED_MAIN({
    using namespace enc;
    seed("return", Code({addiu(v0, zero, 7), jr(ra), nop}));
    seed("loop", Code({addiu(t0, zero, 100), addiu(t0, t0, -1), bne(t0, zero, -2), nop, jr(ra), nop}));
    seed("heap", Code({addiu(sp, sp, -8), sw(ra, 0, sp), lui(a0, 0x8010), jal(0x8004C500), lui(a1, 0x0001),
                       jal(0x8004C540), addiu(a0, zero, 64), lw(ra, 0, sp), jr(ra), addiu(sp, sp, 8)}));
    seed("queues_itself", Code({lui(a0, 0x801A), addiu(sp, sp, -8), sw(ra, 0, sp), jal(0x80064CF8), nop,
                                lw(ra, 0, sp), jr(ra), addiu(sp, sp, 8)}));
})
