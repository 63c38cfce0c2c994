/* The console build's entry table: word i at the module's first address is
 * the console address of program i. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FX_CHECKSUM = 0,
    FX_RECURSION,
    FX_SORT,
    FX_MATH64,
    FX_PACKED,
    FX_SWITCH,
    FX_BYTES,
    FX_COUNT
};

uint32_t fx_checksum(const uint8_t* p, uint32_t n);
uint32_t fx_recursion(uint32_t n, uint32_t m);
void fx_sort(int32_t* a, uint32_t n);
uint32_t fx_math64(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
uint32_t fx_packed(uint8_t* bytes, uint32_t count);
uint32_t fx_switch(uint32_t seed, uint32_t rounds);
uint32_t fx_bytes(uint8_t* buf, uint32_t n);

#ifdef __cplusplus
}
#endif
