// Arithmetic as the console's 32-bit processor did it, with no undefined
// behaviour on the host: wrap-around adds and multiplies, arithmetic shifts
// of negative values, and divisions that never trap.
#pragma once
#include <cstdint>

inline int32_t S32(uint32_t v) { return static_cast<int32_t>(v); }
inline uint32_t U32(int32_t v) { return static_cast<uint32_t>(v); }

inline int32_t AddWrap(int32_t a, int32_t b) { return S32(U32(a) + U32(b)); }
inline int32_t SubWrap(int32_t a, int32_t b) { return S32(U32(a) - U32(b)); }
inline int32_t MulWrap(int32_t a, int32_t b) { return S32(U32(a) * U32(b)); }
inline int32_t NegWrap(int32_t a) { return S32(0u - U32(a)); }

// Arithmetic shift right (C++20 defines it for negative values) and a left
// shift that wraps like the hardware.
inline int32_t Sra(int32_t v, unsigned n) { return v >> (n & 31); }
inline int32_t Sll(int32_t v, unsigned n) { return S32(U32(v) << (n & 31)); }
inline int64_t Sra64(int64_t v, unsigned n) { return v >> (n & 63); }

inline int16_t S16(uint32_t v) { return static_cast<int16_t>(v); }
inline int8_t S8(uint32_t v) { return static_cast<int8_t>(v); }

// Quotient and remainder of a signed 32-bit division as the processor leaves
// them in LO and HI: INT_MIN / -1 gives INT_MIN remainder 0. A zero divisor
// is the caller's business (see Core_DivS32 below).
inline int32_t DivS32NoTrap(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (a == INT32_MIN && b == -1) return INT32_MIN;
    return a / b;
}
inline int32_t RemS32NoTrap(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (a == INT32_MIN && b == -1) return 0;
    return a % b;
}

// The console compiler guarded every division with a BREAK on a zero
// divisor. Translated code passes the console address of that BREAK: a zero
// divisor prints the break line and gives 0, and the run goes on.
int32_t Core_DivS32(int32_t a, int32_t b, uint32_t breakAddress);
uint32_t Core_DivU32(uint32_t a, uint32_t b, uint32_t breakAddress);
int32_t Core_RemS32(int32_t a, int32_t b, uint32_t breakAddress);
uint32_t Core_RemU32(uint32_t a, uint32_t b, uint32_t breakAddress);
