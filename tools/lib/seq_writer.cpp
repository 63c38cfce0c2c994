/*
 * Collects a music score as a stream of timed events and puts the SEQ header in front of it. Each
 * event method writes its delta time, then its status through Status, then its data bytes, and
 * Build copies the finished stream behind the header. The methods share lastStatus, so whether a
 * status byte is written depends on the event before.
 */
#include "tools/lib/seq_writer.h"

namespace tools {

// Splits the value into 7-bit groups, lowest first, then writes them highest first with the high
// bit on all but the last. 480 gives 0x83 0x60. The loop runs at least once, so 0 still makes one
// byte.
std::vector<uint8_t> SeqVarLen(uint32_t value) {
    value &= 0x0FFFFFFF;
    uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 4);
    std::vector<uint8_t> out;
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(groups[i] | (i > 0 ? 0x80 : 0)));
    return out;
}

void SeqScore::Delta(uint32_t ticks) {
    auto v = SeqVarLen(ticks);
    bytes.insert(bytes.end(), v.begin(), v.end());
}

void SeqScore::Status(uint8_t status) {
    bool channelStatus = status >= 0x80 && status < 0xF0;
    if (runningStatus && channelStatus && status == lastStatus) return;
    bytes.push_back(status);
    // A meta event (0xFF) clears the remembered status, so the next channel event writes its
    // status in full.
    lastStatus = channelStatus ? status : 0;
}

void SeqScore::NoteOn(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity) {
    Delta(delta);
    Status(uint8_t(0x90 | (channel & 15)));
    bytes.push_back(note & 0x7F);
    bytes.push_back(velocity & 0x7F);
}

// Velocity 0 keeps the note-on status, so runs of notes on one channel can go on leaving it out.
void SeqScore::NoteOff(uint32_t delta, uint8_t channel, uint8_t note) { NoteOn(delta, channel, note, 0); }

void SeqScore::Program(uint32_t delta, uint8_t channel, uint8_t program) {
    Delta(delta);
    Status(uint8_t(0xC0 | (channel & 15)));
    bytes.push_back(program & 0x7F);
}

void SeqScore::Control(uint32_t delta, uint8_t channel, uint8_t controller, uint8_t value) {
    Delta(delta);
    Status(uint8_t(0xB0 | (channel & 15)));
    bytes.push_back(controller & 0x7F);
    bytes.push_back(value & 0x7F);
}

void SeqScore::PitchBend(uint32_t delta, uint8_t channel, uint8_t value) {
    Delta(delta);
    Status(uint8_t(0xE0 | (channel & 15)));
    // The low 7 bits of the bend are fixed at 0 and value is the high 7, so 64 is the centre.
    bytes.push_back(0);
    bytes.push_back(value & 0x7F);
}

void SeqScore::Tempo(uint32_t delta, uint32_t us) {
    Delta(delta);
    Status(0xFF);
    // The three tempo bytes follow the type directly, without the length byte a standard MIDI file
    // has here; End leaves it out too. 500000 is written as 07 A1 20.
    bytes.push_back(0x51);
    bytes.push_back(uint8_t(us >> 16));
    bytes.push_back(uint8_t(us >> 8));
    bytes.push_back(uint8_t(us));
}

void SeqScore::LoopStart(uint32_t delta, uint8_t channel, uint8_t count) {
    Control(delta, channel, 99, 20);
    // Delta 0 keeps the pair of controllers at the same tick.
    Control(0, channel, 98, count);
}

void SeqScore::LoopEnd(uint32_t delta, uint8_t channel) { Control(delta, channel, 99, 30); }

void SeqScore::Nrpn(uint32_t delta, uint8_t channel, uint8_t msb, uint8_t param, uint8_t value) {
    Control(delta, channel, 99, msb);
    Control(0, channel, 98, param);
    Control(0, channel, 6, value);
}

void SeqScore::End(uint32_t delta) {
    Delta(delta);
    Status(0xFF);
    bytes.push_back(0x2F);
}

std::vector<uint8_t> SeqScore::Build() const {
    std::vector<uint8_t> out;
    const uint8_t magic[4] = {magic0, 'Q', 'E', 'S'};
    out.insert(out.end(), magic, magic + 4);
    // The version is a 32-bit big-endian number, of which only the low byte is ever set.
    out.insert(out.end(), {0, 0, 0, version});
    out.push_back(uint8_t(resolution >> 8));
    out.push_back(uint8_t(resolution));
    out.push_back(uint8_t(tempoUs >> 16));
    out.push_back(uint8_t(tempoUs >> 8));
    out.push_back(uint8_t(tempoUs));
    out.push_back(4);  // time signature 4/4 (2 = quarter), skipped by the reader
    out.push_back(2);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace tools
