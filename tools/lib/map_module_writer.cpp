#include "tools/lib/map_module_writer.h"

#include <stdexcept>

namespace tools {

void MipsAssembler::Label(const std::string& name) {
    if (!labels_.emplace(name, words_.size()).second) throw std::runtime_error("label defined twice: " + name);
}

void MipsAssembler::Branch(uint32_t instruction, const std::string& label) {
    fixups_.push_back({words_.size(), FixKind::Branch, label});
    Emit(instruction & 0xFFFF0000u);
}

void MipsAssembler::JumpTo(const std::string& label) {
    fixups_.push_back({words_.size(), FixKind::Jump, label});
    Emit(2u << 26);
}

void MipsAssembler::CallTo(const std::string& label) {
    fixups_.push_back({words_.size(), FixKind::Jump, label});
    Emit(3u << 26);
}

void MipsAssembler::LoadAddress(uint32_t reg, const std::string& label) {
    fixups_.push_back({words_.size(), FixKind::Hi, label});
    Emit(enc::lui(reg, 0));
    fixups_.push_back({words_.size(), FixKind::Lo, label});
    Emit(enc::addiu(reg, reg, 0));
}

void MipsAssembler::LoadImmediate(uint32_t reg, uint32_t value) {
    if (int32_t(value) >= -32768 && int32_t(value) <= 32767) {
        Emit(enc::addiu(reg, enc::zero, int32_t(value)));
    } else if ((value & 0xFFFF) == 0) {
        Emit(enc::lui(reg, value >> 16));
    } else {
        Emit(enc::lui(reg, value >> 16));
        Emit(enc::ori(reg, reg, value & 0xFFFF));
    }
}

void MipsAssembler::WordOf(const std::string& label) {
    fixups_.push_back({words_.size(), FixKind::Word, label});
    Emit(0);
}

uint32_t MipsAssembler::AddressOf(const std::string& label) const {
    auto it = labels_.find(label);
    if (it == labels_.end()) throw std::runtime_error("undefined label: " + label);
    return base_ + uint32_t(4 * it->second);
}

std::vector<uint8_t> MipsAssembler::Finish() const {
    std::vector<uint32_t> w = words_;
    for (const Fixup& f : fixups_) {
        const uint32_t target = AddressOf(f.label);
        const uint32_t at = base_ + uint32_t(4 * f.at);
        switch (f.kind) {
            case FixKind::Branch: {
                const int32_t off = (int32_t(target) - int32_t(at + 4)) / 4;
                if (off < -32768 || off > 32767) throw std::runtime_error("branch out of reach: " + f.label);
                w[f.at] |= uint32_t(off) & 0xFFFF;
                break;
            }
            case FixKind::Jump:
                if (((at + 4) & 0xF0000000u) != (target & 0xF0000000u))
                    throw std::runtime_error("jump out of reach: " + f.label);
                w[f.at] |= (target >> 2) & 0x03FFFFFF;
                break;
            case FixKind::Hi:
                // addiu sign-extends the low half: carry it into the high one.
                w[f.at] |= ((target + 0x8000u) >> 16) & 0xFFFF;
                break;
            case FixKind::Lo:
                w[f.at] |= target & 0xFFFF;
                break;
            case FixKind::Word:
                w[f.at] = target;
                break;
        }
    }
    std::vector<uint8_t> bytes(w.size() * 4);
    for (size_t i = 0; i < w.size(); ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + size_t(b)] = uint8_t(w[i] >> (8 * b));
    return bytes;
}

MapModuleWriter::MapModuleWriter() : hooks_(MAP_HOOK_COUNT, "hook_stub") {
    for (int i = 0; i < MAP_HOOK_COUNT; ++i) as.Emit(0);
    as.Label("hook_stub");
    as.Emit(enc::jr(enc::ra));
    as.Emit(enc::addiu(enc::v0, enc::zero, 1));
}

std::vector<uint8_t> MapModuleWriter::Finish() {
    if (finished_) throw std::runtime_error("map module finished twice");
    finished_ = true;
    std::vector<uint8_t> bytes = as.Finish();
    for (int i = 0; i < MAP_HOOK_COUNT; ++i) {
        const uint32_t a = as.AddressOf(hooks_[size_t(i)]);
        for (int b = 0; b < 4; ++b) bytes[size_t(4 * i + b)] = uint8_t(a >> (8 * b));
    }
    if (bytes.size() > MAP_MODULE_ROOM) throw std::runtime_error("map module larger than its area");
    return bytes;
}

}  // namespace tools
