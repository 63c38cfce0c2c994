// Our "PS-X EXE" writer: a 2048-byte header and the text behind it, with
// data placed at console addresses (the tables later code reads from the
// executable's data).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct PsxExe {
    uint32_t pc = 0x8004C254;
    uint32_t gp = 0x800762C0;
    uint32_t loadAddress = 0x80010000;
    uint32_t bssStart = 0;
    uint32_t bssSize = 0;
    uint32_t stackBase = 0x801FFF00;
    uint32_t stackSize = 0;
    std::vector<uint8_t> text;  // from loadAddress on

    // Places bytes at a console address inside the text, growing it as
    // needed; an address below the load address is an error.
    void Place(uint32_t address, const void* data, size_t size);
    void PlaceWord(uint32_t address, uint32_t value);
    void PlaceHalf(uint32_t address, uint16_t value);
    void PlaceString(uint32_t address, const std::string& s);  // with its zero byte
    // Grows the text with zeros to end at least at address (exclusive).
    void ReserveTo(uint32_t address);

    // Header + text, padded to whole 2048-byte sectors.
    std::vector<uint8_t> Build() const;
};

}  // namespace tools
