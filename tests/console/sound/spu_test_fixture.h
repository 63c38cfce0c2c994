// The SPU library's RAM words as the game's executable brings them, on top
// of the guest fixture.
#pragma once
#include <cstdlib>

#include "console/sound/spu_library.h"
#include "platform/sound/spu_platform.h"
#include "tests/support/guest_fixture.h"

// Drives the sound library's block allocator on guest memory. SetUp writes the words the library
// reads, InitMalloc then builds the record table that Alloc and Free work on, and Table reads it
// back for comparison.
struct SpuFixture : GuestFixture {
    static constexpr uint32_t TABLE = 0x80078F80;
    void SetUp() override {
        GuestFixture::SetUp();
        setenv("ALSOFT_DRIVERS", "null", 1);
        // Shift 3 and mask 7 belong together as 8-byte units: address 0x1010 becomes 0x202.
        W32(SPU_UNIT_SHIFT_ADDR, 3);
        W32(SPU_UNIT_MASK_ADDR, 7);
        W32(SPU_REGISTER_BLOCK_ADDR, 0x1F801C00);
        // Left at 1 by an earlier test, this would make a bank open return -1.
        SpuTransferBusy = 0;
    }
    void InitMalloc(int32_t count = 32) {
        Args(uint32_t(count), TABLE);
        StartCapture();
        Call(SpuInitMalloc);
        EndCapture();
    }
    int32_t Alloc(uint32_t size) {
        Args(size);
        Call(Spu_AllocBlock);
        return int32_t(Result());
    }
    void Free(uint32_t address) {
        Args(address);
        Call(Spu_FreeBlock);
    }
    struct Rec {
        uint32_t word, size;
        bool operator==(const Rec&) const = default;
    };
    // Records 0 to the tail.
    std::vector<Rec> Table() {
        std::vector<Rec> t;
        uint32_t tail = R32(SPU_ALLOC_TAIL_ADDR);
        // The tail record counts too, so tail 1 gives two records; a wild tail stops after 65.
        for (uint32_t i = 0; i <= tail && i <= 64; ++i) t.push_back({R32(TABLE + 8 * i), R32(TABLE + 8 * i + 4)});
        return t;
    }
    // n counts halfwords, not bytes: Reg(3) reads 0x1F801C06.
    uint16_t Reg(uint32_t n) { return R16(0x1F801C00 + 2 * n); }
};

inline std::ostream& operator<<(std::ostream& os, const SpuFixture::Rec& r) {
    return os << std::hex << "{" << r.word << ", " << r.size << "}";
}
