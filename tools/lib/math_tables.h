// The fixed-point math tables the game's executable brings in its data, made
// by formula: the sine and cosine tables, the arctangent steps and the two
// root tables the geometry library reads in console RAM.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/exe_writer.h"

namespace tools {

constexpr uint32_t SIN_COS_TABLE_ADDRESS = 0x8007038C;    // 4096 words: sin low, cos high
constexpr uint32_t SIN_TABLE_ADDRESS = 0x8007438C;        // 1025 s16: quarter-turn sine
constexpr uint32_t ATAN_STEP_TABLE_ADDRESS = 0x800701CC;  // 12 s32: atan(2^-i)
constexpr uint32_t EXE_ROOT_TABLE_ADDRESS = 0x800701FC;   // 192 s16: sqrt(m / 64), m = 64..255
constexpr uint32_t RECIP_ROOT_TABLE_ADDRESS = 0x80074BA4; // 192 s16: 32768 / sqrt(m)

// Angle i of 4096 per turn, Fixed12 (4096 = 1.0), rounded to nearest.
int16_t MathSin(int i);
int16_t MathCos(int i);

// The tables' contents.
std::vector<uint32_t> SinCosTableWords();   // 4096
std::vector<int16_t> SinTableEntries();     // 1025
std::vector<int32_t> AtanStepEntries();     // 12
std::vector<int16_t> ExeRootEntries();      // 192
std::vector<int16_t> RecipRootEntries();    // 192

// Writes all five into a console RAM image (2 MB, addresses masked).
void WriteMathTables(uint8_t* ram);

// Places all five into an executable's text.
void PlaceMathTables(PsxExe& exe);

}  // namespace tools
