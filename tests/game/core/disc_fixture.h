// Shared by the game-core tests: a generated disc image opened as the game's
// disc, the function map filled, a fake clock for the frame waits, an empty
// disc queue, and a recording completion routine.
#pragma once
#include <string>
#include <vector>

#include "tests/support/guest_fixture.h"
#include "tools/lib/demo_disc.h"
#include "tools/lib/disc_writer.h"

// Console addresses of the recording stand-ins (data addresses of the
// executable, where no routine lives).
constexpr uint32_t RECORD_COMPLETION = 0x80011F00;  // records (a0, a1), returns 1
// A transfer's owner: records (a0, a1) and retires the request a0, as the
// sound-bank loader does once a bank is in.
constexpr uint32_t RECORD_TRANSFER = 0x80011F20;

struct Completion {
    uint32_t a0, a1;
    bool operator==(const Completion&) const = default;
};

// Runs fn in a child process (standard output and error captured) and
// returns how it ended; a child that returns from fn exits with 99.
ProcessResult RunInChild(void (*fn)(void*), void* arg);

struct DiscFixture : GuestFixture {
    TempDir dir{"dm_core_disc"};
    tools::IsoImage iso;
    std::vector<Completion> completions;

    void SetUp() override;
    void TearDown() override;

    // Builds the ISO of these files, writes it raw and opens it as the disc.
    void MakeDisc(const std::vector<tools::IsoFile>& files);
    // A disc of this content's executable and files, as the demo disc is
    // made: the executable loaded as the program loads it, the game's heap
    // laid out and the disc queue emptied as the game's start-up does.
    void MakeGameDisc(const tools::DemoDisc& content);
    // The console position (BCD minute, second, frame, 0) of image sector lba.
    void PutPosition(uint32_t at, uint32_t lba);
    uint32_t Lba(const std::string& path) const { return iso.entries.at(path).lba; }
    // The bytes of sector lba onward as the disc holds them.
    std::vector<uint8_t> DiscBytes(uint32_t lba, size_t n) const;

    // CdQueue_Add with its fifth argument on the stack.
    uint32_t Add(uint32_t command, uint32_t position, uint32_t bytes, uint32_t dest, uint32_t routine);
    bool QueueIdle() const;
};

// The fixture the recording stand-ins report to.
extern DiscFixture* g_discFixture;
