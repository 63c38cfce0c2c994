// The console's 4-bit ADPCM sample format: an encoder for test fixtures and
// the demo disc, a raw block builder, and the "VAGp" file wrapper.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Block flags (byte 1 of a block).
enum : uint8_t { ADPCM_FLAG_END = 1, ADPCM_FLAG_REPEAT = 2, ADPCM_FLAG_LOOP_START = 4 };

// One 16-byte block from its fields: nibbles are signed -8..7.
std::vector<uint8_t> AdpcmBlock(int filter, int shift, uint8_t flags, const int8_t (&nibbles)[28]);
std::vector<uint8_t> AdpcmBlock(int filter, int shift, uint8_t flags, int8_t allNibbles);

// Encodes 16-bit PCM into blocks (the sample count is padded with silence
// to a multiple of 28). Each block takes the filter and shift that give the
// least squared error against the decoder. With loopStartSample >= 0 the
// block holding it gets the loop-start flag and the last block end +
// repeat; otherwise the last block gets the end flag alone.
std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& pcm, int loopStartSample = -1);

// A "VAGp" file: the 48-byte big-endian header (version 0x20, data size,
// sample rate, name) followed by the blocks.
std::vector<uint8_t> WriteVag(const std::vector<uint8_t>& blocks, uint32_t sampleRate, const std::string& name);

// A sine of the given period in samples, amplitude and length.
std::vector<int16_t> SinePcm(double periodSamples, double amplitude, size_t count);

}  // namespace tools
