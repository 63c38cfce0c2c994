/* Runs the four unaligned word instructions at every byte offset on the
 * real instruction set (under qemu-mipsel) and prints what they leave. */
#include <stdio.h>
#include <string.h>

/* Prints reference results for lwl, lwr, swl and swr at offsets 0 to 3, one line each with the
   resulting word. Every case refills the buffer first, so none depends on another. The alignment
   makes buf + 4 a word boundary. */
static unsigned char buf[16] __attribute__((aligned(16)));

/* Each byte tells its position; the word at 4 starts as 0x17161514. */
static void reset(void) {
    for (int i = 0; i < 16; ++i) buf[i] = (unsigned char)(0x10 + i);
}

static unsigned word_at_4(void) {
    unsigned w;
    memcpy(&w, buf + 4, 4);
    return w;
}

/* "+r" keeps the old register value, which these loads merge into: lwl at 0 gives 14223344. */
#define LOAD(op, k)                                                                     \
    do {                                                                                \
        unsigned r = 0x11223344u;                                                       \
        reset();                                                                        \
        __asm__ volatile(#op " %0, " #k "(%1)" : "+r"(r) : "r"(buf + 4) : "memory");    \
        printf(#op " %d %08x\n", k, r);                                                 \
    } while (0)

/* The "memory" clobber makes the compiler reread buf after the store: swl at 0 leaves 171615a1. */
#define STORE(op, k)                                                                    \
    do {                                                                                \
        unsigned r = 0xA1B2C3D4u;                                                       \
        reset();                                                                        \
        __asm__ volatile(#op " %0, " #k "(%1)" : : "r"(r), "r"(buf + 4) : "memory");    \
        printf(#op " %d %08x\n", k, word_at_4());                                       \
    } while (0)

int main(void) {
    LOAD(lwl, 0); LOAD(lwl, 1); LOAD(lwl, 2); LOAD(lwl, 3);
    LOAD(lwr, 0); LOAD(lwr, 1); LOAD(lwr, 2); LOAD(lwr, 3);
    STORE(swl, 0); STORE(swl, 1); STORE(swl, 2); STORE(swl, 3);
    STORE(swr, 0); STORE(swr, 1); STORE(swr, 2); STORE(swr, 3);
    return 0;
}
