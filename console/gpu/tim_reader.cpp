/*
 * Walks a chain of TIM images laid end to end in RAM. TimReader_Open stores the chain's address at
 * TIM_CHAIN_POINTER, and each TimReader_Next has Tim_Parse check the image there, fill the
 * caller's record and give the length by which the pointer moves on. ParseTimHeader runs the same
 * parse on an address of its own and leaves the chain alone.
 */
#include "console/gpu/tim_reader.h"

#include "console/gpu/ordering_table.h"
#include "console/system/c_library.h"
#include "core/arith.h"
#include "core/console_ram.h"
#include "core/routine_list.h"

namespace {
constexpr uint32_t TIM_PALETTE_FLAG = 8;
constexpr uint32_t BLOCK_HEAD = 12;  // length word and the rectangle
}

int32_t Tim_Parse(uint8_t* ram, uint32_t image, uint32_t info, uint32_t limit) {
    if (Ram_Read32(ram, image) != TIM_IDENTIFIER) return -1;
    // The lengths come from the disc: every block must hold at least its
    // head and the whole image must lie inside what the caller has of it
    // (the file, or the rest of RAM), else the image is refused.
    uint64_t room = Ram_Available(image);
    if (limit != 0 && limit < room) room = limit;
    uint32_t flag = Ram_Read32(ram, image + 4);
    uint32_t block = image + 8;
    uint64_t used = 8;
    uint32_t palWords = 0, palRect = 0, palPixels = 0;
    if (flag & TIM_PALETTE_FLAG) {
        uint32_t len = Ram_Read32(ram, block);
        // The extra BLOCK_HEAD makes sure the image block's length word can be read after the
        // palette. The sum is 64-bit, so a huge length cannot wrap past the test.
        if (len < BLOCK_HEAD || used + (len & ~3u) + BLOCK_HEAD > room) return -1;
        palRect = block + 4;
        palPixels = block + 12;
        palWords = len >> 2;
        block += len & ~3u;
        used += len & ~3u;
    }
    uint32_t imageLen = Ram_Read32(ram, block);
    if (imageLen < BLOCK_HEAD || used + imageLen > room) return -1;

    if (Ram_Read8(ram, GPU_DEBUG_LEVEL_ADDRESS) == 2) {
        GamePrintf_Host(ram, "id  =%08x", Ram_Read32(ram, image));
        GamePrintf_Host(ram, "mode=%08x", flag);
        GamePrintf_Host(ram, "timaddr=%08x", image + 8);
    }
    Ram_Write32(ram, info + TIM_INFO_FLAG, flag);
    Ram_Write32(ram, info + TIM_INFO_PALETTE_RECT, palRect);
    Ram_Write32(ram, info + TIM_INFO_PALETTE_PIXELS, palPixels);
    Ram_Write32(ram, info + TIM_INFO_IMAGE_RECT, block + 4);
    Ram_Write32(ram, info + TIM_INFO_IMAGE_PIXELS, block + 12);
    // A 44-byte palette block and a 140-byte image block give 11 + 35 + 2 = 48 words, the 2 being
    // identifier and flag.
    return S32(palWords + imageLen / 4 + 2);
}

void ParseTimHeader(uint8_t* ram, CpuState& cpu) { cpu[V0] = U32(Tim_Parse(ram, cpu[A0], cpu[A1])); }

void TimReader_Open(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, TIM_CHAIN_POINTER, cpu[A0]);
    cpu[V0] = 0;
}

void TimReader_Next(uint8_t* ram, CpuState& cpu) {
    uint32_t chain = Ram_Read32(ram, TIM_CHAIN_POINTER);
    int32_t words = Tim_Parse(ram, chain, cpu[A0]);
    // A refused image leaves the pointer and the record unchanged, so the next call stops at the
    // same place.
    if (words < 0) {
        cpu[V0] = 0;
        return;
    }
    Ram_Write32(ram, TIM_CHAIN_POINTER, chain + 4 * U32(words));
    cpu[V0] = cpu[A0];
}

DM_ROUTINES(
    DM_ROUTINE(0x80065874, TimReader_Open),
    DM_ROUTINE(0x80065884, TimReader_Next),
    DM_ROUTINE(0x80065BD8, ParseTimHeader));
