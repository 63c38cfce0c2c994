/*
 * Checks the unaligned load and store helpers against a MIPS program run under qemu, replaying
 * each line it prints on the same guest bytes and comparing words; a separate test pins the text
 * of the break report.
 */
#include <sstream>

#include "core/unaligned.h"
#include "tests/support/guest_fixture.h"

namespace {

// Our four helpers against what the instructions really do, on the same
// bytes: the oracle prints "op k result" for every op and byte offset.
TEST_F(GuestFixture, UnalignedHelpersMatchRealMips) {
    std::string oracle = DM_UNALIGNED_ORACLE;
    ASSERT_FALSE(oracle.empty()) << "mipsel-linux-gnu-gcc is needed (Debian package gcc-mipsel-linux-gnu)";
    ProcessResult r = RunProcess("qemu-mipsel " + oracle, "/");
    ASSERT_EQ(r.exitCode, 0) << "qemu-mipsel is needed (Debian package qemu-user): " << r.output;

    auto reset = [&] {
        // Each byte tells its own address, so the word at 0x80001004 reads 0x17161514; lwl with k
        // = 1 then gives 0x15143344, two bytes loaded over the register's upper half.
        for (uint32_t i = 0; i < 16; ++i) W8(0x80001000 + i, uint8_t(0x10 + i));
    };
    std::istringstream in(r.output);
    std::string op;
    int k;
    std::string hex;
    int lines = 0;
    while (in >> op >> k >> hex) {
        SCOPED_TRACE(op + " " + std::to_string(k));
        uint32_t expected = uint32_t(std::stoul(hex, nullptr, 16));
        // An earlier store has changed the word, so every line starts from fresh bytes.
        reset();
        uint32_t got = 0;
        if (op == "lwl") got = Core_LoadWordLeft(ram, 0x11223344, 0x80001004, k);
        else if (op == "lwr") got = Core_LoadWordRight(ram, 0x11223344, 0x80001004, k);
        else if (op == "swl") Core_StoreWordLeft(ram, 0x80001004, k, 0xA1B2C3D4), got = R32(0x80001004);
        else if (op == "swr") Core_StoreWordRight(ram, 0x80001004, k, 0xA1B2C3D4), got = R32(0x80001004);
        else FAIL() << "unexpected oracle line";
        EXPECT_EQ(got, expected);
        // The stores touch only their aligned word.
        EXPECT_EQ(R32(0x80001000), 0x13121110u);
        EXPECT_EQ(R32(0x80001008), 0x1B1A1918u);
        ++lines;
    }
    // Four ops at four offsets; without this count, empty or truncated output would pass.
    EXPECT_EQ(lines, 16) << r.output;
}

TEST_F(GuestFixture, BreakReportPrintsTheSignedAddress) {
    StartCapture();
    // As a signed 32-bit value this is 2147795540 - 4294967296 = -2147171756.
    Core_ReportBreak(0x8004C254);
    EXPECT_EQ(EndCapture(), "[PS1] BREAK instruction hit! Code: -2147171756\n");
}

}  // namespace
