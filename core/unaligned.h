// Helpers translated code calls for the instructions that are not plain
// arithmetic: the unaligned word loads and stores (LWL, LWR, SWL, SWR) and
// the report of a BREAK instruction.
#pragma once
#include <cstdint>

uint32_t Core_LoadWordLeft(const uint8_t* ram, uint32_t rt, uint32_t base, int32_t offset);
uint32_t Core_LoadWordRight(const uint8_t* ram, uint32_t rt, uint32_t base, int32_t offset);
void Core_StoreWordLeft(uint8_t* ram, uint32_t base, int32_t offset, uint32_t rt);
void Core_StoreWordRight(uint8_t* ram, uint32_t base, int32_t offset, uint32_t rt);

// Prints "[PS1] BREAK instruction hit! Code: %d" with the console address of
// the BREAK (as a signed number); the run goes on after it.
void Core_ReportBreak(uint32_t value);
