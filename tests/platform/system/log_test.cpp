// The layer's log: levels and colours on standard output, the file copy, the
// line buffer's bound.
#include <fstream>
#include <sstream>
#include <string>

#include "platform/system/zeri_log.h"
#include "tests/support/guest_fixture.h"

namespace {

// Binary mode keeps the bytes as the logger wrote them, so the comparisons are exact. A file that
// does not open reads as an empty string and shows up as a mismatch in the caller.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs each test inside its own temporary folder. The log is opened by bare name and read back
// through dir.File, so the two agree only while that folder is the working directory.
struct LogTest : ::testing::Test {
    TempDir dir{"dm_zeri_log"};
    void SetUp() override { dir.Enter(); }
    void TearDown() override {
        // The log and its colour switch outlive a test. Resetting them here also covers a body
        // that an ASSERT ended early, so the next test starts with no open file and plain output.
        ZerI_Log_Close();
        ZerI_Log_SetColours(false);
    }
};

TEST_F(LogTest, LevelsGoToTheConsoleInTheirColoursAndToTheFilePlain) {
    ASSERT_TRUE(ZerI_Log_Initialise("Test"));
    ZerI_Log_SetColours(true);
    testing::internal::CaptureStdout();
    ZerI_Log_Plain("[Zer-I] plain %d\n", 0);
    ZerI_Log_Notice("[Zer-I] notice %s\n", "one");
    ZerI_Log_Warn("[Zer-I] warn\n");
    ZerI_Log_Error("Op", "fail %d\n", 3);
    // The number picks the colour: 4 comes out green (92), 9 bright white (97).
    ZerI_Log_Print(4, "[Zer-I] four\n");
    ZerI_Log_Print(9, "[Zer-I] other\n");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "\033[37m[Zer-I] plain 0\n\033[0m"
              "\033[96m[Zer-I] notice one\n\033[0m"
              "\033[93m[Zer-I] warn\n\033[0m"
              "\033[91m[Zer-I] [Op] - fail 3\n\033[0m"
              "\033[92m[Zer-I] four\n\033[0m"
              "\033[97m[Zer-I] other\n\033[0m");
    // Not a terminal: plain text.
    ZerI_Log_SetColours(false);
    // Fetching the captured text ended the first capture, so the uncoloured line needs one of its
    // own.
    testing::internal::CaptureStdout();
    ZerI_Log_Fail("[Zer-I] plain fail\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Zer-I] plain fail\n");
    ZerI_Log_Close();
    // The file is read only after the close, which adds the last line. It holds the messages of
    // both captures without escape codes, whatever the colour switch was at the time.
    EXPECT_EQ(ReadFile(dir.File("Test.log")),
              "[Zer-I] plain 0\n[Zer-I] notice one\n[Zer-I] warn\n[Zer-I] [Op] - fail 3\n[Zer-I] four\n"
              "[Zer-I] other\n[Zer-I] plain fail\n---- LOG CLOSED ----\n");
}

TEST_F(LogTest, ALongMessageIsCutAt4095Characters) {
    ASSERT_TRUE(ZerI_Log_Initialise("Long"));
    // The length comes from the expanded %s, not from the format string. The cut text has no
    // newline, so in the file the closing line follows straight after the last x.
    std::string big(6000, 'x');
    testing::internal::CaptureStdout();
    ZerI_Log_Plain("%s", big.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(4095, 'x'));
    ZerI_Log_Close();
    EXPECT_EQ(ReadFile(dir.File("Long.log")), std::string(4095, 'x') + "---- LOG CLOSED ----\n");
}

// The error line's prefix counts against the same 4095-character bound.
TEST_F(LogTest, AnErrorLineIsCutWithItsPrefixAt4095Characters) {
    ASSERT_TRUE(ZerI_Log_Initialise("LongError"));
    std::string big(6000, 'y');
    testing::internal::CaptureStdout();
    ZerI_Log_Error("Where", "%s", big.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    const std::string prefix = "[Zer-I] [Where] - ";
    // The prefix takes 18 characters, which leaves room for 4077 of the 6000 y's.
    EXPECT_EQ(out, prefix + std::string(4095 - prefix.size(), 'y'));
    ZerI_Log_Close();
    EXPECT_EQ(ReadFile(dir.File("LongError.log")), out + "---- LOG CLOSED ----\n");
}

TEST_F(LogTest, AFileThatCannotBeCreatedIsReportedAndTheConsoleGoesOn) {
    // The capture has to start before the log is opened, because the failure itself is reported on
    // standard output.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ZerI_Log_Initialise("no_such_folder/Duskmoor"));
    ZerI_Log_Plain("[Zer-I] still here\n");
    ZerI_Log_Close();  // nothing open: no closing line
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Zer-I] [ZerI_Log_Initialise] - Error - cannot create log file 'no_such_folder/Duskmoor.log'\n"
              "[Zer-I] still here\n");
    EXPECT_FALSE(ZerI_Log_IsOpen());
}

TEST_F(LogTest, ManyMessagesReachTheFileWhole) {
    ASSERT_TRUE(ZerI_Log_Initialise("Many"));
    // Keeps the 5000 lines out of the test's own output; only the file is compared.
    testing::internal::CaptureStdout();
    std::string expect;
    for (int i = 0; i < 5000; ++i) {
        ZerI_Log_Plain("[Zer-I] line %d\n", i);
        expect += "[Zer-I] line " + std::to_string(i) + "\n";
    }
    testing::internal::GetCapturedStdout();
    ZerI_Log_Close();
    EXPECT_EQ(ReadFile(dir.File("Many.log")), expect + "---- LOG CLOSED ----\n");
}

}  // namespace
