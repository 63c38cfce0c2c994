#include "tools/lib/model_pack_writer.h"

#include <stdexcept>

namespace tools {

namespace {

constexpr uint32_t HEAD_BYTES = 20;
constexpr uint16_t RUN_MARK = 0x8000;

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Align4(std::vector<uint8_t>& b) {
    while (b.size() % 4) b.push_back(0);
}

// The pack and where its parts went.
struct Built {
    std::vector<uint8_t> bytes;
    ModelPackLayout layout;
};

Built Build(const ModelPack& pack) {
    Built out;
    std::vector<uint8_t>& b = out.bytes;
    ModelPackLayout& l = out.layout;
    b.assign(HEAD_BYTES, 0);
    Set32(b, 4, pack.animated ? 1 : 0);
    l.tmd = uint32_t(b.size());
    const std::vector<uint8_t> tmd = BuildTmd(pack.objects);
    b.insert(b.end(), tmd.begin(), tmd.end());
    Align4(b);
    Set32(b, 8, l.tmd);
    if (pack.animated) {
        for (const VertexStream& s : pack.streams) {
            l.streams.push_back(uint32_t(b.size()));
            const std::vector<uint8_t> e = EncodeVertexStream(s);
            b.insert(b.end(), e.begin(), e.end());
            Align4(b);
        }
        l.streamTable = uint32_t(b.size());
        for (uint32_t at : l.streams) Put32(b, at);
        l.animationTable = uint32_t(b.size());
        b.resize(b.size() + 4 * pack.animations.size(), 0);
        for (size_t a = 0; a < pack.animations.size(); ++a) {
            const Animation& anim = pack.animations[a];
            const uint32_t record = uint32_t(b.size());
            l.animations.push_back(record);
            Set32(b, l.animationTable + 4 * a, record);
            Put16(b, uint16_t(anim.keys.size()));
            Put16(b, 0);
            b.resize(b.size() + 4 * anim.keys.size(), 0);
            std::vector<uint32_t> keys;
            for (size_t k = 0; k < anim.keys.size(); ++k) {
                const KeyFrame& key = anim.keys[k];
                const uint32_t at = uint32_t(b.size());
                keys.push_back(at);
                Set32(b, record + 4 + 4 * k, at);
                Put16(b, key.backward ? 1 : 0);
                Put16(b, key.duration);
                Put16(b, key.target);
                Put16(b, uint16_t(key.build.size()));
                for (uint16_t s : key.build) Put16(b, s);
                Align4(b);
            }
            l.keys.push_back(keys);
        }
        Set32(b, 12, l.streamTable);
        Set32(b, 16, l.animationTable);
    }
    Set32(b, 0, uint32_t(b.size()));
    return out;
}

}  // namespace

VertexStream FullStream(const std::vector<TmdVector>& positions) {
    VertexStream s;
    for (const TmdVector& p : positions) s.entries.push_back(StreamVertex(p.x, p.y, p.z));
    return s;
}

VertexStream SparseStream(const std::vector<TmdVector>& positions, const std::vector<bool>& listed) {
    if (positions.size() != listed.size()) throw std::invalid_argument("SparseStream: one flag per position");
    VertexStream s;
    uint16_t run = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        if (!listed[i]) {
            ++run;
            continue;
        }
        if (run != 0) s.entries.push_back(StreamRun(run));
        run = 0;
        s.entries.push_back(StreamVertex(positions[i].x, positions[i].y, positions[i].z));
    }
    if (run != 0) s.entries.push_back(StreamRun(run));
    return s;
}

std::vector<uint8_t> EncodeVertexStream(const VertexStream& stream) {
    std::vector<uint8_t> b;
    Put16(b, uint16_t(stream.entries.size()));
    for (const StreamEntry& e : stream.entries) {
        if (e.run) {
            Put16(b, RUN_MARK);
            Put16(b, e.length);
        } else {
            // A vertex whose x is the run mark would read as a run.
            if (uint16_t(e.x) == RUN_MARK) throw std::invalid_argument("EncodeVertexStream: x of -32768");
            Put16(b, uint16_t(e.x));
            Put16(b, uint16_t(e.y));
            Put16(b, uint16_t(e.z));
        }
    }
    return b;
}

std::vector<uint8_t> BuildModelPack(const ModelPack& pack) { return Build(pack).bytes; }

std::vector<uint8_t> BuildStaticPack(const std::vector<TmdObject>& objects) {
    ModelPack p;
    p.objects = objects;
    return BuildModelPack(p);
}

std::vector<uint8_t> EmptyModelPackRecord() { return {4, 0, 0, 0}; }

ModelPackLayout ModelPackLayoutOf(const ModelPack& pack) { return Build(pack).layout; }

}  // namespace tools
