// Seeds for seq_fuzz: scores from our SEQ writer, framed as the target reads
// them (tick count, play count, score).
#include "tests/fuzz/seed_support.h"
#include "tools/lib/seq_writer.h"

namespace {
std::vector<uint8_t> Framed(const tools::SeqScore& score, uint16_t ticks, uint8_t plays) {
    std::vector<uint8_t> out = {uint8_t(ticks), uint8_t(ticks >> 8), plays};
    std::vector<uint8_t> bytes = score.Build();
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}
}  // namespace

DM_SEED_MAIN({
    tools::SeqScore notes;
    notes.Program(0, 0, 1);
    notes.NoteOn(0, 0, 60, 100);
    notes.NoteOff(240, 0, 60);
    notes.Control(0, 1, 7, 90);
    notes.PitchBend(10, 0, 80);
    notes.End(480);
    seed("notes", Framed(notes, 200, 1));
    tools::SeqScore loop;
    loop.LoopStart(0, 0, 3);
    loop.NoteOn(10, 0, 64, 90);
    loop.Tempo(5, 400000);
    loop.Nrpn(5, 0, 16, 4, 40);
    loop.LoopEnd(20, 0);
    loop.End(10);
    seed("loop_tempo_nrpn", Framed(loop, 800, 0));
})
