// Writer of the console's SEQ music scores: a 15-byte big-endian header and
// one stream of MIDI-like events with variable-length delta times.
#pragma once
#include <cstdint>
#include <vector>

namespace tools {

// The standard MIDI variable-length quantity (7 bits a byte, high bit =
// more follow), at most four bytes (values up to 0x0FFFFFFF).
std::vector<uint8_t> SeqVarLen(uint32_t value);

struct SeqScore {
    uint16_t resolution = 480;        // ticks per quarter note
    uint32_t tempoUs = 500000;        // microseconds per quarter note (24 bits)
    uint8_t magic0 = 'p';             // 'p' (file order of "pQES") or 'S'
    uint8_t version = 1;
    std::vector<uint8_t> bytes;       // the event stream after the header
    bool runningStatus = true;        // leave out a status equal to the last
    uint8_t lastStatus = 0;

    // The first event follows the first delta. Every event below writes its
    // delta first.
    void Delta(uint32_t ticks);
    void Status(uint8_t status);
    void NoteOn(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity);
    void NoteOff(uint32_t delta, uint8_t channel, uint8_t note);  // as velocity 0
    void Program(uint32_t delta, uint8_t channel, uint8_t program);
    void Control(uint32_t delta, uint8_t channel, uint8_t controller, uint8_t value);
    void PitchBend(uint32_t delta, uint8_t channel, uint8_t value);
    void Tempo(uint32_t delta, uint32_t microsecondsPerQuarter);
    void LoopStart(uint32_t delta, uint8_t channel, uint8_t count);  // NRPN 20 + count
    void LoopEnd(uint32_t delta, uint8_t channel);                   // NRPN 30
    // An NRPN edit: controller 99 = msb (tone, 16 = all), 98 = param, 6 = value.
    void Nrpn(uint32_t delta, uint8_t channel, uint8_t msb, uint8_t param, uint8_t value);
    void End(uint32_t delta);
    void Raw(const std::vector<uint8_t>& raw) { bytes.insert(bytes.end(), raw.begin(), raw.end()); }

    // Header plus stream.
    std::vector<uint8_t> Build() const;
};

}  // namespace tools
