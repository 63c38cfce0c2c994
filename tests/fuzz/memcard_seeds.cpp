// Seeds for memcard_fuzz: the game's save names and a save's first bytes,
// framed as the target reads them (name, flags, seek, bytes).
#include "tests/fuzz/seed_support.h"

namespace {
std::vector<uint8_t> Framed(const std::string& name, uint16_t flags, uint16_t seek, const std::string& bytes) {
    std::vector<uint8_t> out(name.begin(), name.end());
    out.push_back(0);
    out.insert(out.end(), {uint8_t(flags), uint8_t(flags >> 8), uint8_t(seek), uint8_t(seek >> 8)});
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}
}  // namespace

DM_SEED_MAIN({
    seed("create", Framed("bu00:BEDUSK-044171", 0x200, 0x100, "SC\x11\x01" "save data"));
    seed("update", Framed("bu10:BEDUSK-044172   ", 2, 0x104, "OLD"));
    seed("refused", Framed("bu00:../x", 0x200, 0x100, "x"));
})
