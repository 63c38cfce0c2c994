// Map code modules: the MIPS code and data a map brings, loaded at
// 0x801A1190 and run by the interpreter. A module begins with its hook
// table (20 console code addresses the game calls through the dispatcher).
//
// MipsAssembler is a small assembler for code at a fixed console address:
// the instruction encoders of tools/lib/mips_encode.h, labels, and the
// fix-ups of branches, jumps and address loads to labels.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/lib/mips_encode.h"

namespace tools {

constexpr uint32_t MAP_MODULE_ADDRESS = 0x801A1190;
// The module's area runs up to the progress block at 0x801B5198 (40 sectors
// of the disc).
constexpr uint32_t MAP_MODULE_ROOM = 0x801B5198 - MAP_MODULE_ADDRESS;
constexpr int MAP_HOOK_COUNT = 20;

// Hook slots (index into the table; the byte offset is 4 x slot).
enum MapHookSlot : int {
    HOOK_ACTION_BUTTON = 0,
    HOOK_FRAME = 1,
    HOOK_USE_ITEM = 2,
    HOOK_AREA_EVENT = 3,
    HOOK_TALK_COMMAND = 4,
    HOOK_INIT = 5,
    HOOK_ITEM_ADDED = 6,
    HOOK_OBJECT_PLACED = 8,
    HOOK_OBJECT_UPDATE = 9,
    HOOK_ENEMY_MOVE_TARGET = 16,
    HOOK_ENEMY_ACTION = 17,
    HOOK_ENEMY_DAMAGED = 18,
    HOOK_ENEMY_DEATH = 19,
};

struct MipsAssembler {
    explicit MipsAssembler(uint32_t base) : base_(base) {}

    uint32_t Base() const { return base_; }
    // Console address of the next word.
    uint32_t Here() const { return base_ + uint32_t(4 * words_.size()); }

    void Emit(uint32_t word) { words_.push_back(word); }
    void Label(const std::string& name);
    // Branch (the encoded instruction with offset 0) to a label; the offset
    // is counted from the delay slot.
    void Branch(uint32_t instruction, const std::string& label);
    // j / jal to a label, or jal to a fixed console address.
    void JumpTo(const std::string& label);
    void CallTo(const std::string& label);
    void Call(uint32_t address) { Emit(enc::jal(address)); }
    // reg := the console address of a label (lui + addiu).
    void LoadAddress(uint32_t reg, const std::string& label);
    // reg := a 32-bit constant (one instruction when it fits 16 bits).
    void LoadImmediate(uint32_t reg, uint32_t value);
    // A data word holding a label's console address.
    void WordOf(const std::string& label);

    // The assembled bytes; every label used must be defined (an undefined
    // one or a branch out of reach throws std::runtime_error).
    std::vector<uint8_t> Finish() const;
    // A defined label's console address (throws when undefined).
    uint32_t AddressOf(const std::string& label) const;

   private:
    enum class FixKind { Branch, Jump, Hi, Lo, Word };
    struct Fixup {
        size_t at;
        FixKind kind;
        std::string label;
    };
    uint32_t base_;
    std::vector<uint32_t> words_;
    std::map<std::string, size_t> labels_;
    std::vector<Fixup> fixups_;
};

// A module under construction: the hook table is the first 20 words; a hook
// not set points at a stub that returns 1 (the one hook result the game
// reads, the enemy move-target test, then lets every action through).
struct MapModuleWriter {
    MapModuleWriter();
    MipsAssembler as{MAP_MODULE_ADDRESS};

    void SetHook(int slot, const std::string& label) { hooks_[size_t(slot)] = label; }
    // The module's bytes (hook table, stub, code and data), at most
    // MAP_MODULE_ROOM (a larger one throws).
    std::vector<uint8_t> Finish();

   private:
    std::vector<std::string> hooks_;
    bool finished_ = false;
};

}  // namespace tools
