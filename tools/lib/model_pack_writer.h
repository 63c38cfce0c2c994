// Our writer of the game's model packs: a head of five u32 words (the pack's
// length, the animation flag, and the offsets of the TMD, the stream table
// and the animation table, all from the pack's start), the TMD, and for an
// animated pack the vertex streams, the stream table, the animations and
// their key frames. Model files are written by BuildModelFile
// (database_writer.h) from these packs.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/tmd_writer.h"

namespace tools {

// One entry of a vertex stream: a run of vertices left as they are, or the
// next vertex's position.
struct StreamEntry {
    bool run = false;
    uint16_t length = 0;  // a run's vertex count
    int16_t x = 0, y = 0, z = 0;
};
inline StreamEntry StreamRun(uint16_t length) { return StreamEntry{true, length, 0, 0, 0}; }
inline StreamEntry StreamVertex(int16_t x, int16_t y, int16_t z) { return StreamEntry{false, 0, x, y, z}; }

struct VertexStream {
    std::vector<StreamEntry> entries;
};
// Every vertex listed, in order.
VertexStream FullStream(const std::vector<TmdVector>& positions);
// The vertices whose `listed` flag is set take their position from
// `positions`; runs stand for the others.
VertexStream SparseStream(const std::vector<TmdVector>& positions, const std::vector<bool>& listed);

struct KeyFrame {
    bool backward = false;
    uint16_t duration = 1;
    uint16_t target = 0;          // stream blended toward
    std::vector<uint16_t> build;  // streams decoded in order, the first the base
};

struct Animation {
    std::vector<KeyFrame> keys;
};

struct ModelPack {
    std::vector<TmdObject> objects;
    bool animated = false;
    std::vector<VertexStream> streams;
    std::vector<Animation> animations;
};

// The stream's bytes: u16 entry count, then the entries (a run as 0x8000
// and its length, a vertex as x, y, z).
std::vector<uint8_t> EncodeVertexStream(const VertexStream& stream);

// The pack's bytes; its length is a multiple of 4. The TMD is written with
// indices (the game converts them when it registers the pack).
std::vector<uint8_t> BuildModelPack(const ModelPack& pack);
std::vector<uint8_t> BuildStaticPack(const std::vector<TmdObject>& objects);

// A model-file record that registers nothing (its slot is left alone).
std::vector<uint8_t> EmptyModelPackRecord();

// Where the writer put things, for tests that damage a pack on purpose.
struct ModelPackLayout {
    uint32_t tmd = 0, streamTable = 0, animationTable = 0;
    std::vector<uint32_t> streams, animations;
    std::vector<std::vector<uint32_t>> keys;  // per animation
};
ModelPackLayout ModelPackLayoutOf(const ModelPack& pack);

}  // namespace tools
