// Seeds of the BIOS random generator for tests that need chosen draws. The
// generator is the C library's: each draw steps the state to state x
// 1103515245 + 12345 (modulo 2^32) and answers bits 16-30 of the new state,
// 0..32767; Bios_SetRandSeed sets the state.
#pragma once
#include <cstdint>

namespace rand_seeds {
constexpr uint32_t MULTIPLIER = 1103515245u, INCREMENT = 12345u;
// The multiplier's inverse modulo 2^32 (Newton's steps; it is odd).
constexpr uint32_t Inverse() {
    uint32_t inverse = MULTIPLIER;
    for (int i = 0; i < 5; ++i) inverse *= 2u - MULTIPLIER * inverse;
    return inverse;
}
}  // namespace rand_seeds

// The seed whose n-th draw (n from 1) is `value`: the state after that draw
// holds the value in bits 16-30, and each step back is one inverse step.
inline uint32_t SeedForDraw(uint32_t n, uint32_t value) {
    uint32_t state = value << 16;
    for (uint32_t k = 0; k < n; ++k) state = (state - rand_seeds::INCREMENT) * rand_seeds::Inverse();
    return state;
}
inline uint32_t SeedForFirstDraw(uint32_t value) { return SeedForDraw(1, value); }
inline uint32_t SeedForSecondDraw(uint32_t value) { return SeedForDraw(2, value); }

// The draws that follow a seed.
inline uint32_t DrawAfter(uint32_t& state) {
    state = state * rand_seeds::MULTIPLIER + rand_seeds::INCREMENT;
    return (state >> 16) & 0x7FFF;
}

// The first seed from 1 whose first n draws all satisfy ok (0 when none
// below a million does).
template <typename F>
uint32_t SeedWhere(int n, F ok) {
    for (uint32_t seed = 1; seed < 1000000; ++seed) {
        uint32_t state = seed;
        bool all = true;
        for (int i = 0; i < n && all; ++i) all = ok(int32_t(DrawAfter(state)));
        if (all) return seed;
    }
    return 0;
}
