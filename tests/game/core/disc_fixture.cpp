/*
 * Gives the disc tests a console in a known state and puts it back afterwards. SetUp fills the
 * function map, then maps the two recording routines and the fake clock over it, and empties the
 * queue; TearDown closes the disc and undoes this. The recorders are plain functions, so they
 * reach the running fixture through g_discFixture. MakeDisc keeps the built image in iso, which
 * later position and byte lookups read, so it has to run before them.
 */
#include "tests/game/core/disc_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include "console/system/heap.h"
#include "console/system/vsync.h"
#include "core/loader.h"
#include "core/call.h"
#include "core/cd_emulation.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "game/core/disc_queue.h"

DiscFixture* g_discFixture = nullptr;

namespace {
uint64_t g_fakeNow = 0;
uint64_t FakeNow() { return g_fakeNow; }
// Time moves only here, by whole milliseconds in nanoseconds (16 ms adds 16,000,000), so a wait
// ends without real sleeping.
void FakeDelay(uint32_t ms) { g_fakeNow += uint64_t(ms) * 1'000'000; }
void FakeTick() {}

void RecordCompletion(uint8_t*, CpuState& cpu) {
    if (g_discFixture) g_discFixture->completions.push_back({cpu[A0], cpu[A1]});
    cpu[V0] = 1;
}
void RecordTransfer(uint8_t* ram, CpuState& cpu) {
    if (g_discFixture) g_discFixture->completions.push_back({cpu[A0], cpu[A1]});
    Core_Call(ram, cpu, CdQueue_Retire, {cpu[A0]});
    // Set after the retire call, which runs on the same registers and may leave its own value in
    // V0.
    cpu[V0] = 1;
}
}  // namespace

void DiscFixture::SetUp() {
    GuestFixture::SetUp();
    g_discFixture = this;
    StartCapture();
    Core_InitFunctionMap();
    EndCapture();
    Core_MapFunction(RECORD_COMPLETION, RecordCompletion);
    Core_MapFunction(RECORD_TRANSFER, RecordTransfer);
    VSync_SetTiming({FakeNow, FakeDelay, FakeTick});
    VSync_ResetClocks();
    FileSizeByLba.clear();
    CurrentLba = 0;
    Core_Call(ram, cpu, CdQueue_Init);
}

void DiscFixture::TearDown() {
    Disc_Close();
    FileSizeByLba.clear();
    StartCapture();
    Core_InitFunctionMap();
    EndCapture();
    VSync_UseHostTiming();
    g_discFixture = nullptr;
    GuestFixture::TearDown();
}

void DiscFixture::MakeDisc(const std::vector<tools::IsoFile>& files) {
    iso = tools::BuildIso(files);
    std::string path = dir.File("disc.bin");
    // A failed ASSERT returns from MakeDisc alone; the calling test carries on.
    ASSERT_TRUE(tools::WriteFileBytes(path, tools::WrapIsoToRaw(iso.sectors)));
    ASSERT_TRUE(Disc_Open(path.c_str()));
}

void DiscFixture::PutPosition(uint32_t at, uint32_t lba) {
    // Minutes, seconds and frames after the 150-frame lead-in, each as two
    // BCD digits.
    uint32_t frames = lba + 150;
    // 4500 is 60 x 75 frames. Sector 16 gives 166 frames: 0 minutes, 2 seconds, 16 frames, stored
    // as 00 02 16 hex.
    uint32_t v[3] = {frames / 4500, frames / 75 % 60, frames % 75};
    for (uint32_t i = 0; i < 3; ++i) W8(at + i, uint8_t((v[i] / 10) << 4 | v[i] % 10));
    W8(at + 3, 0);
}

std::vector<uint8_t> DiscFixture::DiscBytes(uint32_t lba, size_t n) const {
    size_t from = size_t(lba) * tools::ISO_SECTOR;
    // Bytes past the image's end stay 0.
    std::vector<uint8_t> out(n, 0);
    for (size_t i = 0; i < n && from + i < iso.sectors.size(); ++i) out[i] = iso.sectors[from + i];
    return out;
}

uint32_t DiscFixture::Add(uint32_t command, uint32_t position, uint32_t bytes, uint32_t dest, uint32_t routine) {
    return Core_Call(ram, cpu, CdQueue_Add, {command, position, bytes, dest, routine});
}

bool DiscFixture::QueueIdle() const { return CdQueue_IsIdle(ram); }

void DiscFixture::MakeGameDisc(const tools::DemoDisc& content) {
    std::vector<tools::IsoFile> files;
    files.push_back(tools::IsoFile{"GAME.EXE", content.exe.Build(), 0});
    for (const auto& f : content.files) files.push_back(f);
    MakeDisc(files);
    StartCapture();
    bool loaded = Loader_LoadExe(cpu);
    std::string out = EndCapture();
    ASSERT_TRUE(loaded) << out;
    cpu[SP] = TEST_STACK;
    Core_Call(ram, cpu, Heap_Init, {GAME_HEAP_START, GAME_HEAP_SIZE});
    // SetUp emptied the queue before the executable was loaded into RAM, so it is emptied again.
    Core_Call(ram, cpu, CdQueue_Init);
}

ProcessResult RunInChild(void (*fn)(void*), void* arg) {
    // Text still buffered at the fork would be copied into the child and turn up in its captured
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    ProcessResult r{-1, 0, {}};
    if (pipe(fds) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        fn(arg);
        std::fflush(stdout);
        // _exit skips the exit handlers and static destructors inherited from the test program.
        _exit(99);
    }
    // While the parent holds a write end, the read loop gets no end of file.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) r.output.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after draining: a child blocked on a full pipe could not end.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}
