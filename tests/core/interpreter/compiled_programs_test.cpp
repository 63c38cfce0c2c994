// The interpreter against code nobody here wrote: C programs built for the
// console by Debian's mipsel cross compiler (-march=r3000, linked at the
// map-module address) must give what the same C built for the host gives.
#include <algorithm>
#include <random>
#include <vector>

#include "core/disc_image.h"
#include "core/function_map.h"
#include "core/interpreter.h"
#include "tests/core/interpreter/mips/programs.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/disc_writer.h"

namespace {

constexpr uint32_t MODULE = 0x801A1190;
constexpr uint32_t ENTRY_RA = 0x80012340;
constexpr uint32_t DATA = 0x80100000;

struct Compiled : GuestFixture {
    std::mt19937 rng{20261219};

    void SetUp() override {
        GuestFixture::SetUp();
        Core_ClearFunctionMap();
        std::string path = DM_INTERP_MODULE;
        ASSERT_FALSE(path.empty()) << "the MIPS fixture needs mipsel-linux-gnu-gcc and mipsel-linux-gnu-objcopy "
                                      "(Debian package gcc-mipsel-linux-gnu) when the tests are configured";
        std::vector<uint8_t> module;
        ASSERT_TRUE(tools::ReadFileBytes(path, module)) << path;
        ASSERT_GT(module.size(), 4u * FX_COUNT);
        WriteBytes(MODULE, module);
    }

    // Runs program `index` from the module's entry table like a map hook
    // called from translated code, and checks it came back cleanly.
    uint32_t Run(int index, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        std::memset(&cpu, 0, sizeof(cpu));
        cpu[SP] = TEST_STACK;
        cpu[RA] = ENTRY_RA;
        Args(a0, a1, a2, a3);
        cpu[S0] = 0x5005;
        cpu[S7] = 0x5007;
        cpu[FP] = 0x500F;
        StartCapture();
        Interp_Run(ram, cpu, R32(MODULE + 4 * uint32_t(index)));
        std::string log = EndCapture();
        EXPECT_EQ(log, "") << "program " << index;
        // The callee-saved registers and the stack are as the caller left them:
        // the program returned through its own epilogue, not by the run bound.
        EXPECT_EQ(cpu[SP], TEST_STACK) << "program " << index;
        EXPECT_EQ(cpu[S0], 0x5005u);
        EXPECT_EQ(cpu[S7], 0x5007u);
        EXPECT_EQ(cpu[FP], 0x500Fu);
        return cpu[V0];
    }

    std::vector<uint8_t> RandomBytes(size_t n) {
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = uint8_t(rng());
        return v;
    }
};

TEST_F(Compiled, Checksum) {
    for (size_t n : {0u, 1u, 7u, 4000u}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> bytes = RandomBytes(n);
        if (n) WriteBytes(DATA, bytes);
        EXPECT_EQ(Run(FX_CHECKSUM, DATA, uint32_t(n)), fx_checksum(bytes.data(), uint32_t(n)));
    }
    // The way the game reaches a map hook: a computed call through the
    // dispatcher, which hands high RAM to the interpreter.
    std::vector<uint8_t> bytes = RandomBytes(100);
    WriteBytes(DATA, bytes);
    std::memset(&cpu, 0, sizeof(cpu));
    cpu[SP] = TEST_STACK;
    cpu[RA] = ENTRY_RA;
    Args(DATA, 100);
    Core_CallAddress(ram, cpu, R32(MODULE + 4 * FX_CHECKSUM));
    EXPECT_EQ(cpu[V0], fx_checksum(bytes.data(), 100));
}

TEST_F(Compiled, Recursion) {
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {2, 3}, {10, 5}, {14, 8}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " " << c[1]);
        EXPECT_EQ(Run(FX_RECURSION, c[0], c[1]), fx_recursion(c[0], c[1]));
    }
}

TEST_F(Compiled, Sorting) {
    for (size_t n : {0u, 1u, 2u, 50u, 300u}) {
        SCOPED_TRACE(n);
        std::vector<int32_t> values(n);
        for (auto& v : values) v = int32_t(rng() % 2001) - 1000;  // negatives and repeats
        if (n == 50) values.assign(n, 7);                          // all equal
        if (n) Ram_CopyIn(ram, DATA, values.data(), 4 * n);
        Run(FX_SORT, DATA, uint32_t(n));
        std::vector<int32_t> host = values;
        fx_sort(host.data(), uint32_t(n));
        ASSERT_TRUE(std::is_sorted(host.begin(), host.end()));
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(int32_t(R32(DATA + uint32_t(4 * i))), host[i]) << i;
    }
}

TEST_F(Compiled, SixtyFourBitMultiplyAndDivide) {
    std::vector<std::array<uint32_t, 4>> cases = {
        {0, 0, 0, 0},
        {0, 1, 0, 1},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x80000000, 0, 0x7FFFFFFF, 0xFFFFFFFF},
        {0, 0x12345678, 0, 3},
        {0x00000001, 0x00000000, 0x00000000, 0x00000002},
        {0xDEADBEEF, 0xCAFEBABE, 0x00000000, 0x00010001},
    };
    for (int i = 0; i < 40; ++i) cases.push_back({uint32_t(rng()), uint32_t(rng()), uint32_t(rng() >> (i % 32)), uint32_t(rng())});
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c[0] << " " << c[1] << " " << c[2] << " " << c[3]);
        EXPECT_EQ(Run(FX_MATH64, c[0], c[1], c[2], c[3]), fx_math64(c[0], c[1], c[2], c[3]));
    }
}

TEST_F(Compiled, PackedRecordsThroughUnalignedAccess) {
    const uint32_t count = 20;
    const size_t span = count * 16 * 2 + 8;
    std::vector<uint8_t> host = RandomBytes(span);
    WriteBytes(DATA, host);
    EXPECT_EQ(Run(FX_PACKED, DATA, count), fx_packed(host.data(), count));
    EXPECT_EQ(ReadBytes(DATA, span), host);
}

TEST_F(Compiled, SwitchTablesAndFunctionPointers) {
    for (uint32_t seed : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 12345u}) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(Run(FX_SWITCH, seed, 500), fx_switch(seed, 500));
    }
}

TEST_F(Compiled, ByteAndHalfwordTraffic) {
    std::vector<uint8_t> host = RandomBytes(256);
    WriteBytes(DATA, host);
    EXPECT_EQ(Run(FX_BYTES, DATA, 256), fx_bytes(host.data(), 256));
    EXPECT_EQ(ReadBytes(DATA, 256), host);
}

}  // namespace
