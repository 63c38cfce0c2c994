// Seeds for vab_fuzz: banks from our VAB and ADPCM writers, framed as the
// target reads them (header size, chunk size, header, body).
#include "tests/fuzz/seed_support.h"
#include "tools/lib/adpcm_writer.h"
#include "tools/lib/vab_writer.h"

namespace {
std::vector<uint8_t> Framed(const tools::VabBankDef& bank, uint16_t chunk) {
    std::vector<uint8_t> header = tools::BuildVabHeader(bank), body = tools::BuildVabBody(bank);
    std::vector<uint8_t> out = {uint8_t(header.size()), uint8_t(header.size() >> 8), uint8_t(chunk),
                                uint8_t(chunk >> 8)};
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
}  // namespace

DM_SEED_MAIN({
    tools::VabBankDef bank;
    bank.programs.resize(3);
    tools::VabToneDef a, b;
    a.vag = 1;
    b.vag = 2;
    b.minNote = 40;
    bank.programs[0].tones = {a, b};
    bank.programs[2].tones = {b};
    bank.vags = {tools::EncodeAdpcm(tools::SinePcm(40, 9000, 28 * 3)),
                 tools::EncodeAdpcm(tools::SinePcm(25, 9000, 28 * 2))};
    seed("two_vags", Framed(bank, 0x40));
    bank.version = 4;
    seed("version4_one_chunk", Framed(bank, 0x7FF0));
})
