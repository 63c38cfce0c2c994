/*
 * Gives each routine test a blank console, and offers helpers for temporary folders and child
 * processes. SetUp and TearDown both clear the core's shared state, so nothing a test maps or
 * opens reaches the next one; between them g_CpuState points at the fixture's own registers. A
 * routine's printed output is taken by redirecting the process's stdout.
 */
#include "tests/support/guest_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "core/cd_emulation.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "core/memcard.h"

namespace {
// The execution core's state that one test could leave for the next: the
// function map (stand-ins a test mapped), the dispatcher's and the CD
// emulation's words, the open disc image, the memory-card descriptors.
void ResetCoreState() {
    Core_ClearFunctionMap();
    InterpreterStartAddress = 0;
    GuestVSyncCallback = 0;
    Disc_Close();
    CurrentLba = 0;
    PendingStreamRead = {};
    FileSizeByLba.clear();
    CdSyncCallbackAddress = 0;
    CdReadyCallbackAddress = 0;
    MC_Reset();
}
}  // namespace

void GuestFixture::SetUp() {
    ResetCoreState();
    std::memset(ConsoleRAM, 0, RAM_SIZE);
    std::memset(&cpu, 0, sizeof(cpu));
    cpu[SP] = TEST_STACK;
    g_CpuState = &cpu;
}

void GuestFixture::TearDown() {
    // googletest accepts one stdout capturer at a time, so a capture left open by a test that
    // returned early would abort the next StartCapture.
    if (capturing_) EndCapture();
    g_CpuState = nullptr;
    ResetCoreState();
}

std::vector<uint8_t> GuestFixture::ReadBytes(uint32_t a, size_t n) const {
    std::vector<uint8_t> out(n);
    // Cut to the count Ram_CopyOut returns, so the result can be shorter than n.
    out.resize(Ram_CopyOut(ram, a, out.data(), n));
    return out;
}

void GuestFixture::Args(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    cpu[A0] = a0;
    cpu[A1] = a1;
    cpu[A2] = a2;
    cpu[A3] = a3;
}

void GuestFixture::StartCapture() {
    // Text buffered earlier must reach the real stdout now, or it would turn up in the capture.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    capturing_ = true;
}

std::string GuestFixture::EndCapture() {
    if (!capturing_) return {};
    std::fflush(stdout);
    capturing_ = false;
    return ::testing::internal::GetCapturedStdout();
}

std::string GuestFixture::CallCapture(HostFunction fn) {
    StartCapture();
    Call(fn);
    return EndCapture();
}

TempDir::TempDir(const std::string& tag) {
    std::string templ = (std::filesystem::temp_directory_path() / (tag + "_XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path = buf.data();
}

TempDir::~TempDir() {
    if (!oldCwd.empty()) std::filesystem::current_path(oldCwd);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void TempDir::Enter() {
    // Only the first Enter records the directory; a second would otherwise save the temporary
    // folder as the place to return to.
    if (oldCwd.empty()) oldCwd = std::filesystem::current_path().string();
    std::filesystem::current_path(path);
}

ProcessResult RunProcess(const std::string& command, const std::string& cwd, int timeoutSeconds) {
    std::string full = "cd '" + cwd + "' && timeout -s KILL " + std::to_string(timeoutSeconds) + " sh -c '" +
                       command + "' </dev/null 2>&1";
    FILE* p = popen(full.c_str(), "r");
    ProcessResult r{-1, 0, {}};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) r.output.append(buf, n);
    int status = pclose(p);
    if (WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        // The shell reports a child killed by a signal as 128 + signal.
        if (code > 128 && code < 160) {
            // A command that outlives the timeout is killed and arrives as 137: 137 - 128 gives
            // signal 9, with exitCode -1.
            r.signal = code - 128;
            r.exitCode = -1;
        } else {
            r.exitCode = code;
        }
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    return r;
}

std::string DuskmoorBinary() { return DUSKMOOR_BINARY; }
std::string SourcePath(const std::string& relative) { return std::string(DUSKMOOR_SOURCE_DIR) + "/" + relative; }
std::string BuildPath(const std::string& relative) { return std::string(DUSKMOOR_BUILD_DIR) + "/" + relative; }
