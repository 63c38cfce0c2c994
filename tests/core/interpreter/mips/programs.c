/* Small C programs the map-code interpreter must run as the console would.
 * The same source is built twice: for the console (mipsel, R3000, linked at
 * the map-module address, run by the interpreter) and for the host (linked
 * into the test), and the two must agree. Everything works on fixed-width
 * unsigned arithmetic so both builds have one meaning. */
#include <stdint.h>

#include "programs.h"

/* A byte checksum with a serial dependency chain: the benchmark's loop. */
uint32_t fx_checksum(const uint8_t* p, uint32_t n) {
    uint32_t h = 5381;
    for (uint32_t i = 0; i < n; ++i) h = h * 33u + p[i];
    return h;
}

/* Recursion: plain and doubly recursive calls, deep enough to spill. */
static uint32_t fib(uint32_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static uint32_t hanoi(uint32_t n, uint32_t from, uint32_t to, uint32_t via, uint32_t acc) {
    if (n == 0) return acc;
    acc = hanoi(n - 1, from, via, to, acc);
    acc = acc * 7u + from * 3u + to;
    return hanoi(n - 1, via, to, from, acc);
}

uint32_t fx_recursion(uint32_t n, uint32_t m) { return fib(n) * 1000003u + hanoi(m, 1, 3, 2, 0); }

/* Quicksort of signed words (signed compares, swaps, recursion). */
static void quicksort(int32_t* a, int32_t lo, int32_t hi) {
    while (lo < hi) {
        int32_t pivot = a[lo + (hi - lo) / 2];
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (a[i] < pivot) ++i;
            while (a[j] > pivot) --j;
            if (i <= j) {
                int32_t t = a[i];
                a[i] = a[j];
                a[j] = t;
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            quicksort(a, lo, j);
            lo = i;
        } else {
            quicksort(a, i, hi);
            hi = j;
        }
    }
}

void fx_sort(int32_t* a, uint32_t n) {
    if (n > 1) quicksort(a, 0, (int32_t)n - 1);
}

/* 64-bit products, quotients, remainders and shifts, folded into a word. */
uint32_t fx_math64(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint64_t x = ((uint64_t)a << 32) | b;
    uint64_t y = ((uint64_t)c << 32) | d;
    uint64_t acc = x * y;
    acc ^= (uint64_t)a * d + (uint64_t)b * c;
    acc += (uint64_t)((int64_t)(int32_t)a * (int64_t)(int32_t)c);
    if (y != 0) {
        acc ^= x / y;
        acc += x % y;
    }
    uint64_t small = (y >> (c & 31)) | 1u;
    acc ^= x / small;
    acc += x % small;
    int64_t sx = (int64_t)x >> 1; /* never INT64_MIN, so sx / -1 is defined */
    int64_t sy = (int64_t)(y | 1u);
    acc ^= (uint64_t)(sx / sy);
    acc += (uint64_t)(sx % sy);
    int64_t sneg = -(int64_t)(b | 1u);
    acc ^= (uint64_t)(sx / sneg) + (uint64_t)(sx % sneg);
    acc += x << (d & 63);
    acc ^= x >> (a & 63);
    acc += (uint64_t)((int64_t)x >> (b & 63));
    return (uint32_t)acc ^ (uint32_t)(acc >> 32);
}

/* Records with unaligned members: the console build reaches them with
 * LWL/LWR and SWL/SWR. */
struct __attribute__((packed)) Record {
    uint8_t tag;
    uint32_t a;
    uint16_t b;
    uint32_t c;
    int16_t d;
    uint8_t e;
};

uint32_t fx_packed(uint8_t* bytes, uint32_t count) {
    struct Record* in = (struct Record*)bytes;
    struct Record* out = (struct Record*)(bytes + count * sizeof(struct Record) + 3);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        out[i].tag = (uint8_t)(in[i].tag + 1);
        out[i].a = in[i].c ^ 0x5A5A5A5Au;
        out[i].b = (uint16_t)(in[i].b * 3u);
        out[i].c = in[i].a + in[i].c;
        out[i].d = (int16_t)(in[i].d - 7);
        out[i].e = in[i].e;
        sum = sum * 31u + out[i].a + out[i].c + (uint32_t)(int32_t)out[i].d;
    }
    /* A whole-record copy to an odd address. */
    if (count > 1) out[count - 1] = in[0];
    return sum;
}

/* A dense switch (a jump table in the console build) and calls through
 * function pointers (JALR). */
static uint32_t op_add(uint32_t x, uint32_t y) { return x + y; }
static uint32_t op_xor(uint32_t x, uint32_t y) { return x ^ (y << 3); }
static uint32_t op_mix(uint32_t x, uint32_t y) { return (x >> 5) | (y << 27); }
static uint32_t (*const ops[3])(uint32_t, uint32_t) = {op_add, op_xor, op_mix};

uint32_t fx_switch(uint32_t seed, uint32_t rounds) {
    uint32_t v = seed;
    for (uint32_t i = 0; i < rounds; ++i) {
        switch ((v ^ i) % 11u) {
            case 0: v = v * 3u + 1u; break;
            case 1: v ^= v >> 7; break;
            case 2: v += 0x9E3779B9u; break;
            case 3: v = ~v; break;
            case 4: v = (v << 13) | (v >> 19); break;
            case 5: v -= i * i; break;
            case 6: v = (uint32_t)((int32_t)v >> 3); break;
            case 7: v ^= 0xDEADBEEFu; break;
            case 8: v = ops[i % 3u](v, i); break;
            case 9: v = (uint32_t)((int32_t)v / -3); break;
            default: v = v % 1000u + (uint32_t)((int32_t)v % 77); break;
        }
    }
    return v;
}

/* Byte and halfword traffic, signed and unsigned. */
uint32_t fx_bytes(uint8_t* buf, uint32_t n) {
    int8_t* sb = (int8_t*)buf;
    uint16_t* h = (uint16_t*)buf;
    uint32_t acc = 0;
    for (uint32_t i = 0; i < n; ++i) acc = acc * 5u + (uint32_t)(int32_t)sb[i];
    for (uint32_t i = 0; i < n / 2; ++i) {
        int16_t s = (int16_t)h[i];
        acc += (uint32_t)(int32_t)s ^ h[i];
        h[i] = (uint16_t)(h[i] + acc);
    }
    for (uint32_t i = 0; i < n; ++i) buf[i] = (uint8_t)(buf[i] ^ (uint8_t)(acc >> (i & 7)));
    return acc;
}
