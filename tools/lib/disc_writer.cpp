#include "tools/lib/disc_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tools {
namespace {

void Le16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Be16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
void Both16(uint8_t* p, uint32_t v) {
    Le16(p, v);
    Be16(p + 2, v);
}
void Both32(uint8_t* p, uint32_t v) {
    Le32(p, v);
    Be32(p + 4, v);
}
void Text(uint8_t* p, size_t width, const std::string& s) {
    std::memset(p, ' ', width);
    std::memcpy(p, s.data(), std::min(width, s.size()));
}

uint8_t Bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

struct Node {
    std::string name;   // as stored on disc, without suffix
    std::string path;   // full path as given
    bool dir = false;
    int parent = -1;    // index in nodes
    std::vector<int> children;
    const IsoFile* file = nullptr;
    uint32_t lba = 0;
    uint32_t size = 0;  // directories: bytes of their records, whole sectors
    int number = 0;     // path-table number of a directory
};

std::string Upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string StoredName(const Node& n, const IsoOptions& o) {
    std::string s = o.lowerCaseNames ? n.name : Upper(n.name);
    if (o.lowerCaseNames)
        for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!n.dir && o.versionSuffix) s += ";1";
    return s;
}

size_t RecordLength(size_t nameLen) { return (33 + nameLen + 1) & ~size_t(1); }

void WriteRecord(uint8_t* p, uint32_t lba, uint32_t size, bool dir, const std::string& name) {
    size_t len = RecordLength(name.size());
    std::memset(p, 0, len);
    p[0] = uint8_t(len);
    Both32(p + 2, lba);
    Both32(p + 10, size);
    // 1996-01-01 00:00:00, GMT.
    p[18] = 96;
    p[19] = 1;
    p[20] = 1;
    p[25] = dir ? 2 : 0;
    Both16(p + 28, 1);
    p[32] = uint8_t(name.size());
    std::memcpy(p + 33, name.data(), name.size());
}

// The sector's EDC: CRC-32 of the reflected polynomial 0xD8018001, start 0,
// no final inversion, stored little-endian.
uint32_t Edc(const uint8_t* p, size_t n) {
    struct Table {
        uint32_t t[256];
    };
    static const Table table = [] {
        Table e{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xD8018001u : c >> 1;
            e.t[i] = c;
        }
        return e;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) crc = table.t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// GF(2^8) of x^8 + x^4 + x^3 + x^2 + 1.
uint8_t GfDouble(uint8_t v) { return uint8_t((v << 1) ^ ((v & 0x80) ? 0x1D : 0)); }
uint8_t GfMul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    for (; b; b >>= 1, a = GfDouble(a))
        if (b & 1) r ^= a;
    return r;
}
uint8_t GfInverse(uint8_t a) {
    for (uint32_t x = 1; x < 256; ++x)
        if (GfMul(a, uint8_t(x)) == 1) return uint8_t(x);
    return 0;
}

// One Reed-Solomon codeword of `length` words, its last two the parity: the
// parity makes sum v(i) = 0 and sum alpha^(length-1-i) v(i) = 0. Word i of
// codeword `which` is word(which, i) of the 1170 words from byte 12; each
// word's two bytes are coded apart.
template <typename WordOf>
void Parity(uint8_t* sector, uint32_t codewords, uint32_t length, WordOf word) {
    static const uint8_t inverseOfAlphaPlusOne = GfInverse(3);
    for (uint32_t plane = 0; plane < 2; ++plane)
        for (uint32_t c = 0; c < codewords; ++c) {
            uint8_t sum = 0, weighted = 0;
            for (uint32_t i = 0; i + 2 < length; ++i) {
                const uint8_t v = sector[12 + 2 * word(c, i) + plane];
                sum ^= v;
                weighted = uint8_t(GfDouble(weighted) ^ v);
            }
            // weighted so far is sum alpha^(length-3-i) v(i): two more steps
            // for the parity's places. p0 + p1 = sum, alpha p0 + p1 = weighted.
            weighted = GfDouble(GfDouble(weighted));
            const uint8_t p0 = GfMul(uint8_t(sum ^ weighted), inverseOfAlphaPlusOne);
            sector[12 + 2 * word(c, length - 2) + plane] = p0;
            sector[12 + 2 * word(c, length - 1) + plane] = uint8_t(sum ^ p0);
        }
}

// The BCD address (sector + 150 frames of lead-in) and the mode.
void WriteHeader(uint8_t* out, uint32_t lba, uint8_t mode) {
    uint32_t frames = lba + 150;
    out[12] = Bcd(frames / (60 * 75));
    out[13] = Bcd(frames / 75 % 60);
    out[14] = Bcd(frames % 75);
    out[15] = mode;
}

// A sector of zeros but for its sync and header.
void WriteSyncAndHeader(uint8_t* out, uint32_t lba, uint8_t mode) {
    std::memset(out, 0, RAW_SECTOR);
    std::memset(out + 1, 0xFF, 10);
    WriteHeader(out, lba, mode);
}

void PutEdc(uint8_t* out, uint32_t from, uint32_t at) {
    const uint32_t edc = Edc(out + from, at - from);
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(edc >> (8 * i));
}

// The P parity, then the Q parity over the words with P: P runs down 43
// columns of 24 words (word c + 43 i), its parity at words 1032 + c and
// 1075 + c; Q along 26 diagonals of 43 words of the first 1118 (word
// (44 i + 43 d) mod 1118), its parity at words 1118 + d and 1144 + d.
void PutParity(uint8_t* out) {
    Parity(out, 43, 26, [](uint32_t c, uint32_t i) { return c + 43 * i; });
    // The diagonals' words, worked out once (a disc has many sectors).
    struct Diagonals {
        uint16_t word[26][45];
    };
    static const Diagonals q = [] {
        Diagonals w{};
        for (uint32_t d = 0; d < 26; ++d)
            for (uint32_t i = 0; i < 45; ++i)
                w.word[d][i] = uint16_t(i < 43 ? (44 * i + 43 * d) % 1118 : 1118 + 26 * (i - 43) + d);
        return w;
    }();
    Parity(out, 26, 45, [](uint32_t d, uint32_t i) { return uint32_t(q.word[d][i]); });
}

// Mode 2 Form 1: sync, header, the subheader twice (file 0, channel 0,
// submode data 0x08, coding 0), the data, the EDC over the subheaders and
// the data, then the parity with the header taken as zero.
void SealForm1(uint8_t* out, uint32_t lba, const uint8_t* data2048) {
    WriteSyncAndHeader(out, lba, 2);
    const uint8_t sub[4] = {0x00, 0x00, 0x08, 0x00};
    std::memcpy(out + 16, sub, 4);
    std::memcpy(out + 20, sub, 4);
    std::memcpy(out + 24, data2048, ISO_SECTOR);
    PutEdc(out, 16, 2072);
    std::memset(out + 12, 0, 4);
    PutParity(out);
    WriteHeader(out, lba, 2);
}

}  // namespace

void WriteRawSector(uint8_t* out, uint32_t lba, const uint8_t* data2048) {
    static const std::array<uint8_t, ISO_SECTOR> zeros{};
    if (std::memcmp(data2048, zeros.data(), ISO_SECTOR) != 0) {
        SealForm1(out, lba, data2048);
        return;
    }
    // Nothing but the header depends on the sector's place (the parity
    // takes the header as zero): a block of zeros, most of a file system's
    // first sectors and many a file's end, is sealed once.
    static const std::vector<uint8_t> sealedZeros = [] {
        std::vector<uint8_t> raw(RAW_SECTOR);
        SealForm1(raw.data(), 0, zeros.data());
        return raw;
    }();
    std::memcpy(out, sealedZeros.data(), RAW_SECTOR);
    WriteHeader(out, lba, 2);
}

void WriteRawMode1Sector(uint8_t* out, uint32_t lba, const uint8_t* data2048) {
    WriteSyncAndHeader(out, lba, 1);
    std::memcpy(out + 16, data2048, ISO_SECTOR);
    // The EDC over sync, header and data; eight zero bytes; the parity over
    // the header on.
    PutEdc(out, 0, 2064);
    PutParity(out);
}

std::vector<uint8_t> WrapIsoToRaw(const std::vector<uint8_t>& iso) {
    size_t n = (iso.size() + ISO_SECTOR - 1) / ISO_SECTOR;
    std::vector<uint8_t> raw(n * RAW_SECTOR);
    uint8_t block[ISO_SECTOR];
    for (size_t i = 0; i < n; ++i) {
        std::memset(block, 0, ISO_SECTOR);
        size_t take = std::min<size_t>(ISO_SECTOR, iso.size() - i * ISO_SECTOR);
        std::memcpy(block, iso.data() + i * ISO_SECTOR, take);
        WriteRawSector(raw.data() + i * RAW_SECTOR, uint32_t(i), block);
    }
    return raw;
}

IsoImage BuildIso(const std::vector<IsoFile>& files, const IsoOptions& options) {
    std::vector<Node> nodes(1);
    nodes[0].dir = true;

    auto child = [&](int parent, const std::string& name, bool dir, const std::string& path) -> int {
        for (int c : nodes[size_t(parent)].children)
            if (Upper(nodes[size_t(c)].name) == Upper(name)) {
                if (nodes[size_t(c)].dir != dir) throw std::runtime_error("iso: file and folder share a name: " + path);
                return c;
            }
        Node n;
        n.name = name;
        n.path = path;
        n.dir = dir;
        n.parent = parent;
        nodes.push_back(n);
        int idx = int(nodes.size() - 1);
        nodes[size_t(parent)].children.push_back(idx);
        return idx;
    };

    for (const auto& f : files) {
        int cur = 0;
        size_t start = 0;
        while (true) {
            size_t slash = f.path.find('/', start);
            if (slash == std::string::npos) {
                int leaf = child(cur, f.path.substr(start), false, f.path);
                nodes[size_t(leaf)].file = &f;
                break;
            }
            cur = child(cur, f.path.substr(start, slash - start), true, f.path.substr(0, slash));
            start = slash + 1;
        }
    }
    for (auto& n : nodes)
        std::sort(n.children.begin(), n.children.end(), [&](int a, int b) {
            return StoredName(nodes[size_t(a)], options) < StoredName(nodes[size_t(b)], options);
        });

    // Directories in path-table order: breadth first, by parent then name.
    std::vector<int> dirs{0};
    for (size_t i = 0; i < dirs.size(); ++i)
        for (int c : nodes[size_t(dirs[i])].children)
            if (nodes[size_t(c)].dir) dirs.push_back(c);
    for (size_t i = 0; i < dirs.size(); ++i) nodes[size_t(dirs[i])].number = int(i + 1);

    // Sizes of the directories: records packed into sectors, none crossing.
    for (int d : dirs) {
        size_t used = 0, sectors = 1;
        auto place = [&](size_t len) {
            if (used + len > ISO_SECTOR) {
                ++sectors;
                used = 0;
            }
            used += len;
        };
        place(34);
        place(34);
        for (int c : nodes[size_t(d)].children) place(RecordLength(StoredName(nodes[size_t(c)], options).size()));
        nodes[size_t(d)].size = uint32_t(sectors * ISO_SECTOR);
    }

    // Path table.
    std::vector<uint8_t> ptL, ptM;
    for (int d : dirs) {
        const Node& n = nodes[size_t(d)];
        std::string nm = d == 0 ? std::string(1, '\0') : StoredName(n, options);
        size_t len = 8 + nm.size() + (nm.size() & 1);
        size_t at = ptL.size();
        ptL.resize(at + len, 0);
        ptM.resize(at + len, 0);
        ptL[at] = ptM[at] = uint8_t(nm.size());
        int parentNumber = d == 0 ? 1 : nodes[size_t(n.parent)].number;
        Le16(&ptL[at + 6], uint32_t(parentNumber));
        Be16(&ptM[at + 6], uint32_t(parentNumber));
        std::memcpy(&ptL[at + 8], nm.data(), nm.size());
        std::memcpy(&ptM[at + 8], nm.data(), nm.size());
    }
    uint32_t ptSectors = uint32_t((ptL.size() + ISO_SECTOR - 1) / ISO_SECTOR);

    // Layout: 0-15 system area, 16 volume descriptor, 17 terminator, then
    // the two path tables, the directories, the files.
    uint32_t next = 18;
    uint32_t ptLLba = next;
    next += ptSectors;
    uint32_t ptMLba = next;
    next += ptSectors;
    for (int d : dirs) {
        nodes[size_t(d)].lba = next;
        next += nodes[size_t(d)].size / ISO_SECTOR;
    }
    uint32_t metaEnd = next;

    // Files with a chosen sector first, then the rest in the gaps after them.
    std::vector<std::pair<uint32_t, uint32_t>> taken;  // [start, end)
    for (auto& n : nodes)
        if (!n.dir && n.file->lba != 0) {
            n.lba = n.file->lba;
            n.size = uint32_t(n.file->data.size());
            if (n.lba < metaEnd) throw std::runtime_error("iso: file placed over the file system: " + n.path);
            uint32_t secs = std::max<uint32_t>(1, (n.size + ISO_SECTOR - 1) / ISO_SECTOR);
            taken.emplace_back(n.lba, n.lba + secs);
        }
    std::sort(taken.begin(), taken.end());
    for (size_t i = 1; i < taken.size(); ++i)
        if (taken[i].first < taken[i - 1].second) throw std::runtime_error("iso: two files share sectors");
    uint32_t end = metaEnd;
    for (auto& t : taken) end = std::max(end, t.second);
    // Depth-first file order, as mastering tools lay files out.
    std::vector<int> order;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        int d = stack.back();
        stack.pop_back();
        for (int c : nodes[size_t(d)].children)
            if (!nodes[size_t(c)].dir && nodes[size_t(c)].file->lba == 0) order.push_back(c);
        auto& ch = nodes[size_t(d)].children;
        for (auto it = ch.rbegin(); it != ch.rend(); ++it)
            if (nodes[size_t(*it)].dir) stack.push_back(*it);
    }
    uint32_t cursor = metaEnd;
    for (int i : order) {
        Node& n = nodes[size_t(i)];
        n.size = uint32_t(n.file->data.size());
        uint32_t secs = std::max<uint32_t>(1, (n.size + ISO_SECTOR - 1) / ISO_SECTOR);
        bool moved = true;
        while (moved) {
            moved = false;
            for (auto& t : taken)
                if (cursor < t.second && cursor + secs > t.first) {
                    cursor = t.second;
                    moved = true;
                }
        }
        n.lba = cursor;
        cursor += secs;
        end = std::max(end, cursor);
    }

    IsoImage img;
    img.sectors.assign(size_t(end) * ISO_SECTOR, 0);
    uint8_t* s = img.sectors.data();

    // Primary volume descriptor.
    uint8_t* pvd = s + 16 * ISO_SECTOR;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    Text(pvd + 8, 32, "DEMO");  // system id: the loader reads none
    Text(pvd + 40, 32, options.volumeId);
    Both32(pvd + 80, end);
    Both16(pvd + 120, 1);
    Both16(pvd + 124, 1);
    Both16(pvd + 128, ISO_SECTOR);
    Both32(pvd + 132, uint32_t(ptL.size()));
    Le32(pvd + 140, ptLLba);
    Be32(pvd + 148, ptMLba);
    WriteRecord(pvd + 156, nodes[0].lba, nodes[0].size, true, std::string(1, '\0'));
    Text(pvd + 190, 623, "");
    for (int off : {813, 830, 847, 864}) {
        std::memset(pvd + off, '0', 16);
        pvd[off + 16] = 0;
    }
    pvd[881] = 1;
    uint8_t* term = s + 17 * ISO_SECTOR;
    term[0] = 255;
    std::memcpy(term + 1, "CD001", 5);
    term[6] = 1;

    // Path tables get the directories' sectors now that they are known.
    {
        size_t at = 0;
        for (int d : dirs) {
            Le32(&ptL[at + 2], nodes[size_t(d)].lba);
            Be32(&ptM[at + 2], nodes[size_t(d)].lba);
            at += 8 + ptL[at] + (ptL[at] & 1);
        }
        std::memcpy(s + size_t(ptLLba) * ISO_SECTOR, ptL.data(), ptL.size());
        std::memcpy(s + size_t(ptMLba) * ISO_SECTOR, ptM.data(), ptM.size());
    }

    for (int d : dirs) {
        Node& n = nodes[size_t(d)];
        uint8_t* base = s + size_t(n.lba) * ISO_SECTOR;
        size_t pos = 0;
        auto put = [&](uint32_t lba, uint32_t size, bool dir, const std::string& name) {
            size_t len = RecordLength(name.size());
            if (pos % ISO_SECTOR + len > ISO_SECTOR) pos = (pos / ISO_SECTOR + 1) * ISO_SECTOR;
            WriteRecord(base + pos, lba, size, dir, name);
            pos += len;
        };
        const Node& parent = d == 0 ? n : nodes[size_t(n.parent)];
        put(n.lba, n.size, true, std::string(1, '\0'));
        put(parent.lba, parent.size, true, std::string(1, '\1'));
        for (int c : n.children) {
            const Node& ch = nodes[size_t(c)];
            put(ch.lba, ch.size, ch.dir, StoredName(ch, options));
        }
        img.entries[d == 0 ? std::string() : n.path] = IsoEntry{n.lba, n.size, true};
    }
    for (auto& n : nodes)
        if (!n.dir) {
            // An empty file has no buffer to copy from (and nothing to copy).
            if (!n.file->data.empty())
                std::memcpy(s + size_t(n.lba) * ISO_SECTOR, n.file->data.data(), n.file->data.size());
            img.entries[n.path] = IsoEntry{n.lba, n.size, false};
        }
    return img;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty file is written as no bytes (an empty vector has no data
    // pointer to hand to fwrite).
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace tools
