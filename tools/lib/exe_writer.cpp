/*
 * Builds a console executable in memory. The typed placers turn their value into bytes and go
 * through Place, which grows the zero-filled text before copying, so calls can come in any order
 * and a later one overwrites an earlier one where they overlap. Build leaves the object unchanged
 * and can be called again after more placing.
 */
#include "tools/lib/exe_writer.h"

#include <cstring>
#include <stdexcept>

namespace tools {
namespace {
void Le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
}  // namespace

void PsxExe::ReserveTo(uint32_t address) {
    if (address < loadAddress) throw std::runtime_error("exe: address below the load address");
    // The text only grows: with a load address of 0x80010000, reserving to 0x80010010 needs 16
    // bytes, and a longer text stays as it is.
    size_t need = size_t(address - loadAddress);
    if (text.size() < need) text.resize(need, 0);
}

void PsxExe::Place(uint32_t address, const void* data, size_t size) {
    ReserveTo(address + uint32_t(size));
    std::memcpy(text.data() + (address - loadAddress), data, size);
}

void PsxExe::PlaceWord(uint32_t address, uint32_t value) {
    uint8_t b[4];
    Le32(b, value);
    Place(address, b, 4);
}

void PsxExe::PlaceHalf(uint32_t address, uint16_t value) {
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    Place(address, b, 2);
}

void PsxExe::PlaceString(uint32_t address, const std::string& s) { Place(address, s.c_str(), s.size() + 1); }

std::vector<uint8_t> PsxExe::Build() const {
    // The text size in the header is a whole number of sectors, as the
    // console's linker wrote it.
    size_t textSize = (text.size() + 2047) / 2048 * 2048;
    // Zero fill supplies the padding and the header fields not set below; 2049 text bytes give a
    // 6144-byte file.
    std::vector<uint8_t> out(2048 + textSize, 0);
    std::memcpy(out.data(), "PS-X EXE", 8);
    Le32(&out[0x10], pc);
    Le32(&out[0x14], gp);
    Le32(&out[0x18], loadAddress);
    Le32(&out[0x1C], uint32_t(textSize));
    Le32(&out[0x28], bssStart);
    Le32(&out[0x2C], bssSize);
    Le32(&out[0x30], stackBase);
    Le32(&out[0x34], stackSize);
    // The header's free text; the loader does not read it.
    const char* marker = "Demo executable";
    std::memcpy(&out[0x4C], marker, std::strlen(marker));
    std::memcpy(out.data() + 2048, text.data(), text.size());
    return out;
}

}  // namespace tools
