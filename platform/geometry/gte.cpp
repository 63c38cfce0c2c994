// The geometry coprocessor's command engine (gte.h) and the execution core's
// command entry.
//
// Every sum is formed in 64 bits from products of two 16-bit operands (each
// exact in 32 bits), so no host arithmetic overflows; the 32-bit registers
// receive the low 32 bits of their sums, as the coprocessor's do.
#include "platform/geometry/gte.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/gte_command.h"
#include "platform/geometry/projection_log.h"

alignas(16) uint32_t GteRegisterFile[GTE_REGISTER_COUNT] = {};
uint32_t GteSf = 0;
int64_t GteMac0Wide = 0;
int64_t GteMac3Wide = 0;
uint8_t GteWidescreenEnabled = 0;
float GteAspectFactor = 1.0f;

namespace {
namespace gte_detail {

// The published reciprocal table of the divide:
// entry i = max(0, (0x40000 / (i + 0x100) + 1) / 2 - 0x101).
constexpr std::array<uint8_t, 257> MakeUnrTable() {
    std::array<uint8_t, 257> t{};
    for (int i = 0; i < 257; ++i) {
        int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
        t[size_t(i)] = uint8_t(v < 0 ? 0 : v);
    }
    return t;
}
inline constexpr std::array<uint8_t, 257> UnrTable = MakeUnrTable();

// FLAG bits.
constexpr uint32_t F_MAC1_POS = 1u << 30, F_MAC1_NEG = 1u << 27;
constexpr uint32_t F_IR1 = 1u << 24;
constexpr uint32_t F_R = 1u << 21;
constexpr uint32_t F_SZ_OTZ = 1u << 18;
constexpr uint32_t F_DIV = 1u << 17;
constexpr uint32_t F_MAC0_POS = 1u << 16, F_MAC0_NEG = 1u << 15;
constexpr uint32_t F_SX2 = 1u << 14, F_SY2 = 1u << 13;
constexpr uint32_t F_IR0 = 1u << 12;
constexpr uint32_t F_IR3 = 1u << 22;
// Bits that also raise the error summary bit 31 (30..23 and 18..13).
constexpr uint32_t F_ERROR_MASK = 0x7F87E000u;

constexpr int64_t MAC_MAX = (int64_t(1) << 43) - 1;
constexpr int64_t MAC_MIN = -(int64_t(1) << 43);

inline int32_t Lo16(uint32_t w) { return int16_t(uint16_t(w)); }
inline int32_t Hi16(uint32_t w) { return int16_t(uint16_t(w >> 16)); }
// The upper half of a register read as its own 16-bit load (the host is
// little-endian, as the register file layout already assumes).
static_assert(std::endian::native == std::endian::little);
inline int32_t Hi16At(const uint32_t* w) {
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(w) + 2, sizeof v);
    return v;
}
inline int32_t Low32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline int64_t Mul12(int32_t v) { return int64_t(v) * 4096; }

struct Ctx {
    uint32_t* r;
    uint32_t flag;
    unsigned sh;  // 12 when sf = 1
    int lm;
};

// MAC1..3 (n = 0..2): overflow of the 44-bit accumulator, then the sf shift.
// One unsigned compare tells whether any check fires; the common in-range
// case then costs a compare and a branch.
inline int32_t MacCheck(Ctx& c, int n, int64_t s) {
    if (uint64_t(s - MAC_MIN) > uint64_t(MAC_MAX - MAC_MIN)) [[unlikely]]
        c.flag |= (s > MAC_MAX) ? (F_MAC1_POS >> n) : (F_MAC1_NEG >> n);
    return Low32(s >> c.sh);
}

inline int32_t IrLimit(Ctx& c, int n, int32_t v, int lm) {
    const int32_t lo = lm ? 0 : -0x8000;
    if ((uint32_t(v) - uint32_t(lo)) > uint32_t(0x7FFF - lo)) [[unlikely]] {
        c.flag |= F_IR1 >> n;
        return v < lo ? lo : 0x7FFF;
    }
    return v;
}

inline uint32_t ColourLimit(Ctx& c, int n, int32_t v) {
    if (v < 0) {
        c.flag |= F_R >> n;
        return 0;
    }
    if (v > 255) {
        c.flag |= F_R >> n;
        return 255;
    }
    return uint32_t(v);
}

inline int32_t Mac0Check(Ctx& c, int64_t s) {
    GteMac0Wide = s;
    if (s > INT32_MAX)
        c.flag |= F_MAC0_POS;
    else if (s < INT32_MIN)
        c.flag |= F_MAC0_NEG;
    return Low32(s);
}

inline void SetMac(Ctx& c, int n, int32_t v) { c.r[GTE_MAC1 + size_t(n)] = uint32_t(v); }
inline int32_t Mac(const Ctx& c, int n) { return int32_t(c.r[GTE_MAC1 + size_t(n)]); }
inline void SetIr(Ctx& c, int n, int32_t v) { c.r[GTE_IR1 + size_t(n)] = uint32_t(v); }
inline int32_t Ir(const Ctx& c, int n) { return Lo16(c.r[GTE_IR1 + size_t(n)]); }
inline int32_t Ir0(const Ctx& c) { return Lo16(c.r[GTE_IR0]); }

// Element k (0..8, row-major) of the 3x3 matrix whose five words start at
// base (RT, L or LR..LB).
inline void LoadMatrix(const uint32_t* r, size_t base, int32_t m[9]) {
    const uint32_t w0 = r[base], w1 = r[base + 1], w2 = r[base + 2], w3 = r[base + 3], w4 = r[base + 4];
    m[0] = Lo16(w0), m[1] = Hi16(w0), m[2] = Lo16(w1), m[3] = Hi16(w1), m[4] = Lo16(w2);
    m[5] = Hi16(w2), m[6] = Lo16(w3), m[7] = Hi16(w3), m[8] = Lo16(w4);
}

inline void LoadVector(const Ctx& c, int v, int32_t out[3]) {
    if (v < 3) {
        uint32_t xy = c.r[GTE_VXY0 + size_t(2 * v)];
        out[0] = Lo16(xy);
        out[1] = Hi16(xy);
        out[2] = Lo16(c.r[GTE_VZ0 + size_t(2 * v)]);
    } else {
        out[0] = Ir(c, 0);
        out[1] = Ir(c, 1);
        out[2] = Ir(c, 2);
    }
}

// IRn = IR limit of MACn for n = 1..3 (no colour push).
inline void IrFromMac(Ctx& c) {
#pragma GCC unroll 3
    for (int n = 0; n < 3; ++n) SetIr(c, n, IrLimit(c, n, Mac(c, n), c.lm));
}

// The final step of the colour commands: IR from MAC, then the colour FIFO.
inline void FinalStep(Ctx& c) {
    IrFromMac(c);
    uint32_t* r = c.r;
    r[GTE_RGB0] = r[GTE_RGB1];
    r[GTE_RGB1] = r[GTE_RGB2];
    uint32_t red = ColourLimit(c, 0, Mac(c, 0) >> 4);
    uint32_t green = ColourLimit(c, 1, Mac(c, 1) >> 4);
    uint32_t blue = ColourLimit(c, 2, Mac(c, 2) >> 4);
    r[GTE_RGB2] = red | (green << 8) | (blue << 16) | (r[GTE_RGBC] & 0xFF000000u);
}

// MAC = check(T << 12 + M x vector), IR = limit of MAC.
inline void MatrixStep(Ctx& c, const int32_t m[9], const int32_t t[3], const int32_t v[3]) {
#pragma GCC unroll 3
    for (int n = 0; n < 3; ++n) {
        int64_t s = Mul12(t[n]) + int64_t(m[3 * n] * v[0]) + int64_t(m[3 * n + 1] * v[1]) +
                    int64_t(m[3 * n + 2] * v[2]);
        SetMac(c, n, MacCheck(c, n, s));
    }
    IrFromMac(c);
}

inline void LightStep(Ctx& c, int vertex) {
    int32_t m[9], v[3];
    const int32_t zero[3] = {0, 0, 0};
    LoadMatrix(c.r, GTE_L11L12, m);
    LoadVector(c, vertex, v);
    MatrixStep(c, m, zero, v);
}

inline void ColourMatrixStep(Ctx& c) {
    int32_t m[9], v[3];
    const int32_t bk[3] = {int32_t(c.r[GTE_RBK]), int32_t(c.r[GTE_GBK]), int32_t(c.r[GTE_BBK])};
    LoadMatrix(c.r, GTE_LR1LR2, m);
    LoadVector(c, 3, v);
    MatrixStep(c, m, bk, v);
}

// Pn = (colour byte n of RGBC x IRn) << 4.
inline void ColourProducts(const Ctx& c, int64_t p[3]) {
    uint32_t rgbc = c.r[GTE_RGBC];
    for (int n = 0; n < 3; ++n) p[n] = int64_t(int32_t((rgbc >> (8 * n)) & 0xFF) * Ir(c, n)) * 16;
}

// Depth cue towards the far colour: Tn = limit(check(FCn << 12 - Pn)) only
// for its flags' sake, then MACn = check(Tn x IR0 + Pn).
inline void DepthCue(Ctx& c, const int64_t p[3]) {
    const int32_t ir0 = Ir0(c);
#pragma GCC unroll 3
    for (int n = 0; n < 3; ++n) {
        int32_t fc = int32_t(c.r[GTE_RFC + size_t(n)]);
        int32_t t = IrLimit(c, n, MacCheck(c, n, Mul12(fc) - p[n]), 0);
        SetMac(c, n, MacCheck(c, n, int64_t(t * ir0) + p[n]));
    }
}

inline void BytesShifted16(uint32_t colour, int64_t p[3]) {
    for (int n = 0; n < 3; ++n) p[n] = int64_t((colour >> (8 * n)) & 0xFF) << 16;
}

// Truncation toward zero of a float into a 16-bit register value, with
// values a 32-bit integer cannot hold (a zero or broken factor) mapped to
// the original so the host conversion stays defined.
inline uint32_t WideProjection(uint32_t h) {
    float hf = float(Lo16(h)) / GteAspectFactor;
    if (!(std::fabs(hf) < 2147483648.0f)) return h & 0xFFFF;
    return uint32_t(int32_t(hf)) & 0xFFFF;
}

// The Newton-Raphson reciprocal of a normalised divisor depends on the
// divisor alone: DivisorReciprocal(d) = r | z << 24 with z the leading zero
// count of d (within 16 bits) and r the refined reciprocal of d << z.
inline uint32_t DivisorReciprocal(uint32_t d) {
    const unsigned z = unsigned(std::countl_zero(uint16_t(d)));
    const uint32_t dn = d << z;
    const uint32_t u = uint32_t(UnrTable[(dn - 0x7FC0) >> 7]) + 0x101;
    const uint32_t t = uint32_t(int32_t(0x80u - dn * u) >> 8) & 0x1FFFF;
    const uint32_t r = (t * u + 0x80) >> 8;
    return r | (uint32_t(z) << 24);
}

// The reciprocal of every 16-bit divisor, made once by the method above and
// kept pre-shifted (r << z, at most 2^32): (n << z) x r equals n x (r << z)
// exactly, so a quotient costs one table read, one multiply and a rounding.
inline const std::array<uint64_t, 65536> ReciprocalTable = [] {
    std::array<uint64_t, 65536> t{};
    for (uint32_t d = 1; d < 65536; ++d) {
        const uint32_t e = DivisorReciprocal(d);
        t[d] = uint64_t(e & 0xFFFFFF) << (e >> 24);
    }
    return t;
}();

// n and d already within 16 bits.
inline uint32_t DivideUnmasked(uint32_t n, uint32_t d) {
    if (n >= 2 * d) return GTE_DIVIDE_OVERFLOW;
    return uint32_t((uint64_t(n) * ReciprocalTable[d] + 0x8000) >> 16);
}

inline uint32_t Divide(uint32_t n, uint32_t d) { return DivideUnmasked(n & 0xFFFF, d & 0xFFFF); }

inline uint32_t ClampedQuotient(Ctx& c, uint32_t h, uint32_t sz3) {
    uint32_t q = Divide(h, sz3);
    if (q == GTE_DIVIDE_OVERFLOW) {
        c.flag |= F_DIV;
        return 0x1FFFF;
    }
    return q < 0x1FFFF ? q : 0x1FFFF;
}

// Loaded once per RTPS / RTPT.
struct Projection {
    int32_t m[9];
    int32_t tr[3];
    uint32_t h, hx;
    int32_t ofx, ofy;
    bool macSafe;  // no translation large enough for a MAC1..3 overflow
};

inline void LoadProjection(const Ctx& c, Projection& p) {
    LoadMatrix(c.r, GTE_RT11RT12, p.m);
    p.tr[0] = int32_t(c.r[GTE_TRX]);
    p.tr[1] = int32_t(c.r[GTE_TRY]);
    p.tr[2] = int32_t(c.r[GTE_TRZ]);
    p.h = c.r[GTE_H] & 0xFFFF;
    p.hx = GteWidescreenEnabled ? WideProjection(c.r[GTE_H]) : p.h;
    p.ofx = int32_t(c.r[GTE_OFX]);
    p.ofy = int32_t(c.r[GTE_OFY]);
    // |TR << 12| + three products of at most 2^30 stays inside 44 bits.
    constexpr int32_t safe = INT32_MAX - (1 << 20);
    auto small = [](int32_t t) { return t > -safe && t < safe; };
    p.macSafe = small(p.tr[0]) && small(p.tr[1]) && small(p.tr[2]);
}

inline int32_t ScreenClamp(Ctx& c, int64_t v, uint32_t bit) {
    const int64_t s = v >> 16;
    if (uint64_t(v - INT32_MIN) > 0xFFFFFFFFull) [[unlikely]]
        c.flag |= (v > INT32_MAX) ? F_MAC0_POS : F_MAC0_NEG;
    if (uint64_t(s + 0x400) > 0x7FFu) [[unlikely]] {
        c.flag |= bit;
        return s < -0x400 ? -0x400 : 0x3FF;
    }
    return int32_t(s);
}

inline uint32_t TransformVertex(Ctx& c, const Projection& p, int vertex) {
    uint32_t* r = c.r;
    int32_t v[3];
    LoadVector(c, vertex, v);
    int64_t s[3];
#pragma GCC unroll 3
    for (int n = 0; n < 3; ++n) {
        s[n] = Mul12(p.tr[n]) + int64_t(p.m[3 * n] * v[0]) + int64_t(p.m[3 * n + 1] * v[1]) +
               int64_t(p.m[3 * n + 2] * v[2]);
        SetMac(c, n, MacCheck(c, n, s[n]));
    }
    GteMac3Wide = s[2];
    const int32_t mac1 = Low32(s[0] >> c.sh), mac2 = Low32(s[1] >> c.sh), mac3 = Low32(s[2] >> c.sh);
    const int32_t ir1 = IrLimit(c, 0, mac1, c.lm);
    const int32_t ir2 = IrLimit(c, 1, mac2, c.lm);
    SetIr(c, 0, ir1);
    SetIr(c, 1, ir2);
    // IR3 saturates from MAC3, but its flag follows the depth (sum >> 12).
    const int32_t lo = c.lm ? 0 : -0x8000;
    SetIr(c, 2, mac3 < lo ? lo : (mac3 > 0x7FFF ? 0x7FFF : mac3));
    const int32_t depth = Low32(s[2] >> 12);
    if ((uint32_t(depth) + 0x8000u) > 0xFFFFu) c.flag |= F_IR3;

    r[GTE_SZ0] = r[GTE_SZ1];
    r[GTE_SZ1] = r[GTE_SZ2];
    r[GTE_SZ2] = r[GTE_SZ3];
    uint32_t sz3;
    if (depth < 0) {
        sz3 = 0;
        c.flag |= F_SZ_OTZ;
    } else if (depth > 0xFFFF) {
        sz3 = 0xFFFF;
        c.flag |= F_SZ_OTZ;
    } else {
        sz3 = uint32_t(depth);
    }
    r[GTE_SZ3] = sz3;

    const uint32_t q = ClampedQuotient(c, p.h, sz3);
    const uint32_t qx = (p.hx == p.h) ? q : ClampedQuotient(c, p.hx, sz3);

    r[GTE_SXY0] = r[GTE_SXY1];
    r[GTE_SXY1] = r[GTE_SXY2];
    const int32_t sx = ScreenClamp(c, int64_t(qx) * ir1 + p.ofx, F_SX2);
    const int64_t y = int64_t(q) * ir2 + p.ofy;
    GteMac0Wide = y;
    const int32_t sy = ScreenClamp(c, y, F_SY2);
    r[GTE_SXY2] = (uint32_t(sx) & 0xFFFF) | (uint32_t(sy) << 16);
    return q;
}

// The widescreen divisor of the last H and factor: the float division runs
// only when either changes, not on every RTPS / RTPT of a frame. The key
// holds the factor's bits, H's low half and a marker bit, so the zero
// start value matches nothing.
inline uint64_t WideProjectionKey = 0;
inline uint32_t WideProjectionValue = 0;

inline uint32_t WideProjectionCached(uint32_t h) {
    const uint64_t key = (uint64_t(std::bit_cast<uint32_t>(GteAspectFactor)) << 32) | 0x10000u | (h & 0xFFFF);
    if (key != WideProjectionKey) [[unlikely]] {
        WideProjectionValue = WideProjection(h);
        WideProjectionKey = key;
    }
    return WideProjectionValue;
}

// Loaded once per RTPS / RTPT, widened to 64 bits so that every product is
// one host multiply and the translation is already shifted.
struct RtpSetup {
    int64_t m[9];
    int64_t tr[3];  // TR << 12
    int64_t ofx, ofy;
    uint32_t h, hx;
    bool macSafe;  // no translation large enough for a MAC1..3 overflow
};

inline void LoadRtpSetup(const uint32_t* r, RtpSetup& p) {
    p.m[0] = Lo16(r[GTE_RT11RT12]), p.m[1] = Hi16At(&r[GTE_RT11RT12]);
    p.m[2] = Lo16(r[GTE_RT13RT21]), p.m[3] = Hi16At(&r[GTE_RT13RT21]);
    p.m[4] = Lo16(r[GTE_RT22RT23]), p.m[5] = Hi16At(&r[GTE_RT22RT23]);
    p.m[6] = Lo16(r[GTE_RT31RT32]), p.m[7] = Hi16At(&r[GTE_RT31RT32]);
    p.m[8] = Lo16(r[GTE_RT33]);
    const int32_t trx = int32_t(r[GTE_TRX]), try_ = int32_t(r[GTE_TRY]), trz = int32_t(r[GTE_TRZ]);
    p.tr[0] = Mul12(trx), p.tr[1] = Mul12(try_), p.tr[2] = Mul12(trz);
    p.ofx = int32_t(r[GTE_OFX]);
    p.ofy = int32_t(r[GTE_OFY]);
    p.h = r[GTE_H] & 0xFFFF;
    p.hx = GteWidescreenEnabled ? WideProjectionCached(r[GTE_H]) : p.h;
    // With |TR| < 2^30, |TR << 12| + three products of at most 2^30 stays
    // inside 44 bits; one OR of the offset values tells.
    p.macSafe = ((uint32_t(trx) + 0x40000000u) | (uint32_t(try_) + 0x40000000u) | (uint32_t(trz) + 0x40000000u)) < 0x80000000u;
}

// The perspective step of one vertex from its three sums (TR << 12 + RT x V)
// to its screen word: MAC, IR, the depth, the divide and the screen
// position, with the common in-range case tested with one branch per stage
// (IR1 / IR2 / depth, quotient, screen position); the exact per-register
// checks run only when that branch is taken. RTPS / RTPT and the pictures
// between game frames (GTE_ProjectSums) both project through it, so a
// vertex projected again from its kept sums lands where the coprocessor put
// it. The MAC1..3 overflow checks are the caller's.
struct VertexResult {
    int32_t mac1, mac2, mac3, ir1, ir2, ir3;
    uint32_t sz3, q, sxy;
    int64_t wideX, wideY;  // the screen position before its saturation
};

template <bool SF, bool LM>
[[gnu::always_inline]] inline void ProjectSums(int64_t s1, int64_t s2, int64_t s3, uint32_t h, uint32_t hx,
                                               int64_t ofx, int64_t ofy, uint32_t& flag, VertexResult& o) {
    constexpr unsigned sh = SF ? 12 : 0;
    constexpr int32_t lo = LM ? 0 : -0x8000;
    const int32_t mac1 = Low32(s1 >> sh), mac2 = Low32(s2 >> sh), mac3 = Low32(s3 >> sh);
    int32_t ir1 = mac1, ir2 = mac2;
    // With sf, MAC3 is the depth, which the in-range case below has inside
    // 0..0x7FFF already; the clamp then only runs out of range.
    int32_t ir3 = SF ? mac3 : (mac3 < lo ? lo : (mac3 > 0x7FFF ? 0x7FFF : mac3));
    const int32_t depth = Low32(s3 >> 12);
    uint32_t sz3 = uint32_t(depth);
    // IR1 / IR2 inside lo..0x7FFF and the depth inside 0..0x7FFF: each range
    // is 2^k values from its low end, so one OR of the offsets tells whether
    // any of them is out.
    bool outside;
    if constexpr (LM)
        outside = (uint32_t(mac1) | uint32_t(mac2) | uint32_t(depth)) > 0x7FFFu;
    else
        outside = (((uint32_t(mac1) + 0x8000u) | (uint32_t(mac2) + 0x8000u)) >> 16 | (uint32_t(depth) >> 15)) != 0;
    if (outside) [[unlikely]] {
        if (SF) ir3 = mac3 < lo ? lo : (mac3 > 0x7FFF ? 0x7FFF : mac3);
        if ((uint32_t(mac1) - uint32_t(lo)) > uint32_t(0x7FFF - lo)) {
            flag |= F_IR1;
            ir1 = mac1 < lo ? lo : 0x7FFF;
        }
        if ((uint32_t(mac2) - uint32_t(lo)) > uint32_t(0x7FFF - lo)) {
            flag |= F_IR1 >> 1;
            ir2 = mac2 < lo ? lo : 0x7FFF;
        }
        if (uint32_t(depth) > 0x7FFFu) {  // 0..0x7FFF passes both tests
            if ((uint32_t(depth) + 0x8000u) > 0xFFFFu) flag |= F_IR3;
            if (uint32_t(depth) > 0xFFFFu) {
                flag |= F_SZ_OTZ;
                sz3 = depth < 0 ? 0 : 0xFFFF;
            }
        }
    }
    // The divide with the table entry of the (now 16-bit) depth; a quotient
    // from an overflowing pair is thrown away below.
    const uint64_t rc = ReciprocalTable[sz3];
    uint32_t q = uint32_t((uint64_t(h) * rc + 0x8000) >> 16);
    if ((h >= 2 * sz3) | (q > 0x1FFFFu)) [[unlikely]] {
        if (h >= 2 * sz3) flag |= F_DIV;
        q = 0x1FFFF;
    }
    uint32_t qx = q;
    if (hx != h) [[unlikely]] {
        qx = uint32_t((uint64_t(hx) * rc + 0x8000) >> 16);
        if ((hx >= 2 * sz3) | (qx > 0x1FFFFu)) {
            if (hx >= 2 * sz3) flag |= F_DIV;
            qx = 0x1FFFF;
        }
    }
    const int64_t x = int64_t(qx) * ir1 + ofx;
    const int64_t y = int64_t(q) * ir2 + ofy;
    int64_t sx = x >> 16, sy = y >> 16;
    o.wideX = sx, o.wideY = sy;
    // A screen position inside -0x400..0x3FF implies a sum inside 32 bits.
    if ((uint64_t(sx + 0x400) | uint64_t(sy + 0x400)) > 0x7FFu) [[unlikely]] {
        if (x > INT32_MAX || y > INT32_MAX) flag |= F_MAC0_POS;
        if (x < INT32_MIN || y < INT32_MIN) flag |= F_MAC0_NEG;
        if (uint64_t(sx + 0x400) > 0x7FFu) flag |= F_SX2, sx = sx < -0x400 ? -0x400 : 0x3FF;
        if (uint64_t(sy + 0x400) > 0x7FFu) flag |= F_SY2, sy = sy < -0x400 ? -0x400 : 0x3FF;
    }
    o.mac1 = mac1, o.mac2 = mac2, o.mac3 = mac3;
    o.ir1 = ir1, o.ir2 = ir2, o.ir3 = ir3;
    o.sz3 = sz3, o.q = q;
    o.sxy = (uint32_t(sx) & 0xFFFF) | (uint32_t(sy) << 16);
}

// RTPS (N = 1) and RTPT (N = 3) for one sf / lm pair: the same steps as
// TransformVertex with the register traffic in locals, the FIFOs shifted in
// registers and written once. REC: each vertex also goes into the
// projection log under `setup` (only while the log records).
template <int N, bool SF, bool LM, bool REC>
[[gnu::always_inline]] inline uint32_t ProjectVertices(uint32_t* r, uint32_t& flag, const RtpSetup& p,
                                                       uint32_t setup) {
    uint32_t sz0 = r[GTE_SZ0], sz1 = r[GTE_SZ1], sz2 = r[GTE_SZ2], sz3 = r[GTE_SZ3];
    uint32_t sxy0 = r[GTE_SXY0], sxy1 = r[GTE_SXY1], sxy2 = r[GTE_SXY2];
    VertexResult o{};
    int64_t s3 = 0;
#pragma GCC unroll 3
    for (int v = 0; v < N; ++v) {
        const int64_t vx = Lo16(r[GTE_VXY0 + size_t(2 * v)]), vy = Hi16At(&r[GTE_VXY0 + size_t(2 * v)]);
        const int64_t vz = Lo16(r[GTE_VZ0 + size_t(2 * v)]);
        const int64_t s1 = p.tr[0] + p.m[0] * vx + p.m[1] * vy + p.m[2] * vz;
        const int64_t s2 = p.tr[1] + p.m[3] * vx + p.m[4] * vy + p.m[5] * vz;
        s3 = p.tr[2] + p.m[6] * vx + p.m[7] * vy + p.m[8] * vz;
        constexpr uint64_t span = uint64_t(MAC_MAX - MAC_MIN);
        if (!p.macSafe &&
            ((uint64_t(s1 - MAC_MIN) > span) | (uint64_t(s2 - MAC_MIN) > span) | (uint64_t(s3 - MAC_MIN) > span))) [[unlikely]] {
            if (s1 > MAC_MAX) flag |= F_MAC1_POS;
            if (s1 < MAC_MIN) flag |= F_MAC1_NEG;
            if (s2 > MAC_MAX) flag |= F_MAC1_POS >> 1;
            if (s2 < MAC_MIN) flag |= F_MAC1_NEG >> 1;
            if (s3 > MAC_MAX) flag |= F_MAC1_POS >> 2;
            if (s3 < MAC_MIN) flag |= F_MAC1_NEG >> 2;
        }
        ProjectSums<SF, LM>(s1, s2, s3, p.h, p.hx, p.ofx, p.ofy, flag, o);
        sz0 = sz1, sz1 = sz2, sz2 = sz3;
        sz3 = o.sz3;
        sxy0 = sxy1, sxy1 = sxy2;
        sxy2 = o.sxy;
        if constexpr (REC) ProjectionLog_Add(setup, s1, s2, s3, o.sxy);
    }
    r[GTE_MAC1] = uint32_t(o.mac1), r[GTE_MAC2] = uint32_t(o.mac2), r[GTE_MAC3] = uint32_t(o.mac3);
    r[GTE_IR1] = uint32_t(o.ir1), r[GTE_IR2] = uint32_t(o.ir2), r[GTE_IR3] = uint32_t(o.ir3);
    r[GTE_SZ0] = sz0, r[GTE_SZ1] = sz1, r[GTE_SZ2] = sz2, r[GTE_SZ3] = sz3;
    r[GTE_SXY0] = sxy0, r[GTE_SXY1] = sxy1, r[GTE_SXY2] = sxy2;
    GteMac3Wide = s3;
    return o.q;
}

// RTPS / RTPT as one routine per sf / lm pair, reached straight from the
// dispatch table: set-up, the vertices, the depth cue from the last
// vertical quotient and FLAG with its summary bit, all in locals.
template <int N, bool SF, bool LM, bool REC = false>
[[gnu::noinline]] inline int CmdRtp(uint32_t* r, uint32_t) {
    GteSf = SF ? 1 : 0;
    RtpSetup p;
    LoadRtpSetup(r, p);
    uint32_t flag = 0;
    const uint32_t setup = REC ? ProjectionLog_Setup(r, p.hx, LM ? 1 : 0) : 0;
    const uint32_t q = ProjectVertices<N, SF, LM, REC>(r, flag, p, setup);
    const int64_t s = int64_t(Lo16(r[GTE_DQA])) * int64_t(q) + int32_t(r[GTE_DQB]);
    GteMac0Wide = s;
    if (uint64_t(s - INT32_MIN) > 0xFFFFFFFFull) [[unlikely]]
        flag |= s > INT32_MAX ? F_MAC0_POS : F_MAC0_NEG;
    r[GTE_MAC0] = uint32_t(Low32(s));
    const int64_t shifted = s >> 12;
    uint32_t ir0 = uint32_t(shifted);
    if (uint64_t(shifted) > 0x1000u) [[unlikely]] {
        const int32_t v = Low32(shifted);
        ir0 = uint32_t(v < 0 ? 0 : (v > 0x1000 ? 0x1000 : v));
        flag |= F_IR0;
    }
    r[GTE_IR0] = ir0;
    if (flag & F_ERROR_MASK) flag |= 0x80000000u;
    r[GTE_FLAG] = flag;
    return 1;
}

inline void AverageZ(Ctx& c, int32_t zsf, int first) {
    int64_t s = 0;
    for (int i = first; i < 4; ++i) s += int64_t(zsf * int32_t(c.r[GTE_SZ0 + size_t(i)] & 0xFFFF));
    c.r[GTE_MAC0] = uint32_t(Mac0Check(c, s));
    const int32_t v = Low32(s >> 12);
    uint32_t otz;
    if (v < 0) {
        otz = 0;
        c.flag |= F_SZ_OTZ;
    } else if (v > 0xFFFF) {
        otz = 0xFFFF;
        c.flag |= F_SZ_OTZ;
    } else {
        otz = uint32_t(v);
    }
    c.r[GTE_OTZ] = otz;
}

inline void Mvmva(Ctx& c, uint32_t command) {
    const int mx = int((command >> 17) & 3);
    const int vs = int((command >> 15) & 3);
    const int cv = int((command >> 13) & 3);
    const uint32_t* r = c.r;
    int32_t m[9];
    if (mx == 0) {
        LoadMatrix(r, GTE_RT11RT12, m);
    } else if (mx == 1) {
        LoadMatrix(r, GTE_L11L12, m);
    } else if (mx == 2) {
        LoadMatrix(r, GTE_LR1LR2, m);
    } else {
        // The coprocessor's substitute for the missing fourth matrix.
        const int32_t red = int32_t(r[GTE_RGBC] & 0xFF) << 4;
        const int32_t rt13 = Lo16(r[GTE_RT13RT21]);
        const int32_t rt22 = Lo16(r[GTE_RT22RT23]);
        m[0] = -red, m[1] = red, m[2] = Ir0(c);
        m[3] = m[4] = m[5] = rt13;
        m[6] = m[7] = m[8] = rt22;
    }
    int32_t v[3];
    LoadVector(c, vs, v);
    int32_t t[3] = {0, 0, 0};
    if (cv == 0) {
        t[0] = int32_t(r[GTE_TRX]), t[1] = int32_t(r[GTE_TRY]), t[2] = int32_t(r[GTE_TRZ]);
    } else if (cv == 1) {
        t[0] = int32_t(r[GTE_RBK]), t[1] = int32_t(r[GTE_GBK]), t[2] = int32_t(r[GTE_BBK]);
    } else if (cv == 2) {
        t[0] = int32_t(r[GTE_RFC]), t[1] = int32_t(r[GTE_GFC]), t[2] = int32_t(r[GTE_BFC]);
    }
    if (cv != 2) {
        MatrixStep(c, m, t, v);
        return;
    }
    // The far-colour form drops the translation and the first column from
    // the result; that partial sum only sets flags.
#pragma GCC unroll 3
    for (int n = 0; n < 3; ++n) {
        IrLimit(c, n, MacCheck(c, n, Mul12(t[n]) + int64_t(m[3 * n] * v[0])), 0);
        SetMac(c, n, MacCheck(c, n, int64_t(m[3 * n + 1] * v[1]) + int64_t(m[3 * n + 2] * v[2])));
    }
    IrFromMac(c);
}

inline void Ncds(Ctx& c, int vertex) {
    LightStep(c, vertex);
    ColourMatrixStep(c);
    int64_t p[3];
    ColourProducts(c, p);
    DepthCue(c, p);
    FinalStep(c);
}

inline void Nccs(Ctx& c, int vertex) {
    LightStep(c, vertex);
    ColourMatrixStep(c);
    int64_t p[3];
    ColourProducts(c, p);
    for (int n = 0; n < 3; ++n) SetMac(c, n, MacCheck(c, n, p[n]));
    FinalStep(c);
}

inline void Ncs(Ctx& c, int vertex) {
    LightStep(c, vertex);
    ColourMatrixStep(c);
    FinalStep(c);
}

// The command's state and its end: FLAG with the error summary bit.
inline Ctx Begin(uint32_t* r, uint32_t command) {
    GteSf = (command >> 19) & 1;
    return Ctx{r, 0, ((command >> 19) & 1) ? 12u : 0u, int((command >> 10) & 1)};
}

inline int End(Ctx& c) {
    if (c.flag & F_ERROR_MASK) c.flag |= 0x80000000u;
    c.r[GTE_FLAG] = c.flag;
    return 1;
}

// One routine per command, so each has only the registers it needs; the
// dispatcher jumps to them.

[[gnu::noinline]] inline int CmdNclip(uint32_t* r, uint32_t command) {
    GteSf = (command >> 19) & 1;
    const int64_t x0 = Lo16(r[GTE_SXY0]), y0 = Hi16At(&r[GTE_SXY0]);
    const int64_t x1 = Lo16(r[GTE_SXY1]), y1 = Hi16At(&r[GTE_SXY1]);
    const int64_t x2 = Lo16(r[GTE_SXY2]), y2 = Hi16At(&r[GTE_SXY2]);
    // The six-product determinant, factored; exact in 64 bits either way.
    const int64_t s = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
    GteMac0Wide = s;
    r[GTE_MAC0] = uint32_t(Low32(s));
    r[GTE_FLAG] = 0;  // this interpreter's NCLIP never reports
    return 1;
}

[[gnu::noinline]] inline int CmdOp(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    const int32_t d1 = Lo16(r[GTE_RT11RT12]), d2 = Lo16(r[GTE_RT22RT23]), d3 = Lo16(r[GTE_RT33]);
    const int32_t i1 = Ir(c, 0), i2 = Ir(c, 1), i3 = Ir(c, 2);
    SetMac(c, 0, MacCheck(c, 0, int64_t(i3 * d2) - int64_t(i2 * d3)));
    SetMac(c, 1, MacCheck(c, 1, int64_t(i1 * d3) - int64_t(i3 * d1)));
    SetMac(c, 2, MacCheck(c, 2, int64_t(i2 * d1) - int64_t(i1 * d2)));
    IrFromMac(c);
    return End(c);
}

[[gnu::noinline]] inline int CmdDpcs(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    int64_t p[3];
    BytesShifted16(r[GTE_RGBC], p);
    DepthCue(c, p);
    FinalStep(c);
    return End(c);
}

[[gnu::noinline]] inline int CmdIntpl(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    int64_t p[3];
    for (int n = 0; n < 3; ++n) p[n] = Mul12(Ir(c, n));
    DepthCue(c, p);
    FinalStep(c);
    return End(c);
}

[[gnu::noinline]] inline int CmdMvmva(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    Mvmva(c, command);
    End(c);
    // The camera's transforms of positions tell the log which models the
    // game placed in the world.
    if (ProjectionLogRecording) [[unlikely]] ProjectionLog_NoteMvmva(r, command);
    return 1;
}

[[gnu::noinline]] inline int CmdNcds(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    Ncds(c, 0);
    return End(c);
}

[[gnu::noinline]] inline int CmdCdp(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    int64_t p[3];
    ColourMatrixStep(c);
    ColourProducts(c, p);
    DepthCue(c, p);
    FinalStep(c);
    return End(c);
}

[[gnu::noinline]] inline int CmdNcdt(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    for (int v = 0; v < 3; ++v) Ncds(c, v);
    return End(c);
}

[[gnu::noinline]] inline int CmdNccs(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    Nccs(c, 0);
    return End(c);
}

[[gnu::noinline]] inline int CmdCc(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    int64_t p[3];
    ColourMatrixStep(c);
    ColourProducts(c, p);
    for (int n = 0; n < 3; ++n) SetMac(c, n, MacCheck(c, n, p[n]));
    FinalStep(c);
    return End(c);
}

[[gnu::noinline]] inline int CmdNcs(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    Ncs(c, 0);
    return End(c);
}

[[gnu::noinline]] inline int CmdNct(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    for (int v = 0; v < 3; ++v) Ncs(c, v);
    return End(c);
}

[[gnu::noinline]] inline int CmdSqr(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    for (int n = 0; n < 3; ++n) SetMac(c, n, MacCheck(c, n, int64_t(Ir(c, n) * Ir(c, n))));
    IrFromMac(c);
    return End(c);
}

[[gnu::noinline]] inline int CmdDcpl(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    int64_t p[3];
    ColourProducts(c, p);
    DepthCue(c, p);
    FinalStep(c);
    return End(c);
}

[[gnu::noinline]] inline int CmdDpct(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    int64_t p[3];
    for (int i = 0; i < 3; ++i) {
        BytesShifted16(r[GTE_RGB0], p);
        DepthCue(c, p);
        FinalStep(c);
    }
    return End(c);
}

[[gnu::noinline]] inline int CmdAvsz3(uint32_t* r, uint32_t command) {
    GteSf = (command >> 19) & 1;
    // ZSF3 x (SZ1 + SZ2 + SZ3): the same sum as three products, exact in 64 bits.
    const int64_t s = int64_t(Lo16(r[GTE_ZSF3])) *
                      int64_t((r[GTE_SZ1] & 0xFFFF) + (r[GTE_SZ2] & 0xFFFF) + (r[GTE_SZ3] & 0xFFFF));
    GteMac0Wide = s;
    uint32_t flag = 0;
    if (uint64_t(s - INT32_MIN) > 0xFFFFFFFFull) [[unlikely]]
        flag = s > INT32_MAX ? F_MAC0_POS : F_MAC0_NEG;
    r[GTE_MAC0] = uint32_t(Low32(s));
    const int32_t v = Low32(s >> 12);
    uint32_t otz = uint32_t(v);
    if (otz > 0xFFFFu) [[unlikely]] {
        otz = v < 0 ? 0 : 0xFFFF;
        flag |= F_SZ_OTZ;
    }
    r[GTE_OTZ] = otz;
    if (flag & F_ERROR_MASK) flag |= 0x80000000u;
    r[GTE_FLAG] = flag;
    return 1;
}

[[gnu::noinline]] inline int CmdAvsz4(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    AverageZ(c, Lo16(r[GTE_ZSF4]), 0);
    return End(c);
}

[[gnu::noinline]] inline int CmdGpf(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    const int32_t ir0 = Ir0(c);
    for (int n = 0; n < 3; ++n) SetMac(c, n, MacCheck(c, n, int64_t(Ir(c, n) * ir0)));
    FinalStep(c);
    return End(c);
}

[[gnu::noinline]] inline int CmdGpl(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    const int32_t ir0 = Ir0(c);
    #pragma GCC unroll 3
    for (int n = 0; n < 3; ++n) {
        const int64_t base = c.sh ? Mul12(Mac(c, n)) : int64_t(Mac(c, n));
        SetMac(c, n, MacCheck(c, n, base + int64_t(Ir(c, n) * ir0)));
    }
    FinalStep(c);
    return End(c);
}

[[gnu::noinline]] inline int CmdNcct(uint32_t* r, uint32_t command) {
    Ctx c = Begin(r, command);
    for (int v = 0; v < 3; ++v) Nccs(c, v);
    return End(c);
}

[[gnu::noinline]] inline int CmdUnknown(uint32_t* r, uint32_t command) {
    // Unknown: FLAG reads 0, nothing else changes.
    GteSf = (command >> 19) & 1;
    r[GTE_FLAG] = 0;
    return 0;
}

using CommandRoutine = int (*)(uint32_t*, uint32_t);

// RTPS / RTPT pick the routine made for their sf (bit 19) / lm (bit 10)
// pair with two tests and a direct jump; every other command takes them
// from the command word.
template <int N>
[[gnu::noinline]] inline int CmdRtpAny(uint32_t* r, uint32_t command) {
    if (command & (1u << 19)) {
        // The projection log takes the sf = 1 projections (the camera-space
        // positions the game draws with), while the presentation keeps them.
        if (ProjectionLogRecording) [[unlikely]] {
            if (command & (1u << 10)) return CmdRtp<N, true, true, true>(r, command);
            return CmdRtp<N, true, false, true>(r, command);
        }
        if (command & (1u << 10)) return CmdRtp<N, true, true>(r, command);
        return CmdRtp<N, true, false>(r, command);
    }
    if (command & (1u << 10)) return CmdRtp<N, false, true>(r, command);
    return CmdRtp<N, false, false>(r, command);
}

constexpr CommandRoutine RoutineFor(unsigned opcode) {
    switch (opcode) {
    case 0x00:
    case 0x01: return &CmdRtpAny<1>;
    case 0x06: return &CmdNclip;
    case 0x0C: return &CmdOp;
    case 0x10: return &CmdDpcs;
    case 0x11: return &CmdIntpl;
    case 0x12: return &CmdMvmva;
    case 0x13: return &CmdNcds;
    case 0x14: return &CmdCdp;
    case 0x16: return &CmdNcdt;
    case 0x1B: return &CmdNccs;
    case 0x1C: return &CmdCc;
    case 0x1E: return &CmdNcs;
    case 0x20: return &CmdNct;
    case 0x28: return &CmdSqr;
    case 0x29: return &CmdDcpl;
    case 0x2A: return &CmdDpct;
    case 0x2D: return &CmdAvsz3;
    case 0x2E: return &CmdAvsz4;
    case 0x30: return &CmdRtpAny<3>;
    case 0x3D: return &CmdGpf;
    case 0x3E: return &CmdGpl;
    case 0x3F: return &CmdNcct;
    default: return &CmdUnknown;
    }
}

// Indexed by the opcode (bits 0..5): one load and an indirect jump.
inline constexpr std::array<CommandRoutine, 64> DispatchTable = [] {
    std::array<CommandRoutine, 64> t{};
    for (unsigned i = 0; i < 64; ++i) t[i] = RoutineFor(i);
    return t;
}();

inline int Execute(uint32_t* r, uint32_t command) { return DispatchTable[command & 0x3F](r, command); }

}  // namespace gte_detail
}  // namespace

// Translated and interpreted code run every command here, on the register
// file in place: one call and one indirect jump per command.
void Core_GteCommand(CpuState& cpu, uint32_t command) { gte_detail::Execute(&cpu.r[GTE_DATA], command); }

void GTE_SetWidescreen(bool enabled, float aspectFactor) {
    GteWidescreenEnabled = enabled ? 1 : 0;
    GteAspectFactor = aspectFactor;
}

int GTE_ExecuteOn(uint32_t* regs, uint32_t command) { return gte_detail::Execute(regs, command); }

int GTE_Execute(uint32_t command) { return gte_detail::Execute(GteRegisterFile, command); }

uint32_t GTE_TransformVertex(int index, int lm) {
    gte_detail::Ctx c{GteRegisterFile, GteRegisterFile[GTE_FLAG], GteSf ? 12u : 0u, lm};
    gte_detail::Projection pr;
    gte_detail::LoadProjection(c, pr);
    uint32_t q = gte_detail::TransformVertex(c, pr, index);
    if (c.flag & gte_detail::F_ERROR_MASK) c.flag |= 0x80000000u;
    GteRegisterFile[GTE_FLAG] = c.flag;
    return q;
}

uint32_t GTE_Divide(uint32_t n, uint32_t d) { return gte_detail::Divide(n, d); }

uint32_t GTE_ProjectSums(const int64_t sums[3], uint32_t h, uint32_t hx, int32_t ofx, int32_t ofy, bool lm,
                         uint32_t* flagOut, int64_t* wideOut) {
    uint32_t flag = 0;
    gte_detail::VertexResult o;
    // MAC1..3 as RTPS checks them: a sum outside 44 bits is reported, the
    // result keeps its low bits.
    for (int n = 0; n < 3; ++n)
        if (sums[n] > gte_detail::MAC_MAX) flag |= gte_detail::F_MAC1_POS >> n;
        else if (sums[n] < gte_detail::MAC_MIN) flag |= gte_detail::F_MAC1_NEG >> n;
    if (lm)
        gte_detail::ProjectSums<true, true>(sums[0], sums[1], sums[2], h & 0xFFFF, hx & 0xFFFF, ofx, ofy, flag, o);
    else
        gte_detail::ProjectSums<true, false>(sums[0], sums[1], sums[2], h & 0xFFFF, hx & 0xFFFF, ofx, ofy, flag, o);
    if (flag & gte_detail::F_ERROR_MASK) flag |= 0x80000000u;
    if (flagOut) *flagOut = flag;
    if (wideOut) wideOut[0] = o.wideX, wideOut[1] = o.wideY;
    return o.sxy;
}

uint8_t GTE_UnrEntry(unsigned i) { return i < 257 ? gte_detail::UnrTable[i] : 0; }

void GTE_LoadFromCpu(const CpuState& cpu) {
    std::memcpy(GteRegisterFile, &cpu.r[GTE_DATA], sizeof(GteRegisterFile));
}

void GTE_StoreToCpu(CpuState& cpu) {
    std::memcpy(&cpu.r[GTE_DATA], GteRegisterFile, sizeof(GteRegisterFile));
}
