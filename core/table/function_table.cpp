// Every console routine of the game's executable, by console address.
//
// One sorted list: each entry is {routine, console address - 0x80010000}.
// Keep it sorted and every address once (a test checks both).
#include "console/system/pad_card.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "console/gpu/prim_setup.h"

// The subtraction is done in uint32_t, so an address below FUNCTION_TABLE_BASE would wrap to a
// huge offset instead of going negative. With the base at 0x80010000, InitCARD at 0x8004C8C4 is
// stored as 0x3C8C4. The macro takes the address first, as DM_ROUTINE does, while the entry itself
// holds the routine first.
#define DM_ENTRY(address, fn) {fn, uint32_t(address) - FUNCTION_TABLE_BASE, 0}

// An entry is identified by its address, not by its routine: DoNothing, ReturnZero and ReturnOne
// each stand at more than one address. Routines a module declares through DM_ROUTINES, such as
// SolveBallistic at 0x80015DD0, are not repeated here. A new entry goes in by address: one for
// 0x8004C8D4 would belong between InitCARD (0x8004C8C4) and StartCARD (0x8004C8E4).
const FunctionTableEntry FunctionTable[] = {
    DM_ENTRY(0x80013E68, DoNothing),
    DM_ENTRY(0x800161C0, DoNothing),
    DM_ENTRY(0x80017FAC, DoNothing),
    DM_ENTRY(0x800182A0, ReturnZero),
    DM_ENTRY(0x800186B8, DoNothing),
    DM_ENTRY(0x800244D8, DoNothing),
    DM_ENTRY(0x80048864, DoNothing),
    DM_ENTRY(0x8004886C, DoNothing),
    DM_ENTRY(0x8004C24C, DoNothing),
    DM_ENTRY(0x8004C8A4, ReturnZero),
    DM_ENTRY(0x8004C8B4, ReturnZero),
    DM_ENTRY(0x8004C8C4, InitCARD),
    DM_ENTRY(0x8004C8E4, StartCARD),
    DM_ENTRY(0x8004C8F4, DoNothing),
    DM_ENTRY(0x8004C904, ReturnZero),
    DM_ENTRY(0x8004C9D0, ReturnZero),
    DM_ENTRY(0x8004CA38, PadChkVsync_0),
    DM_ENTRY(0x8004D148, ReturnZero),
    DM_ENTRY(0x8004D68C, ReturnZero),
    DM_ENTRY(0x8004E0D0, ReturnOne),
    DM_ENTRY(0x8004E73C, ReturnZero),
    DM_ENTRY(0x80051E8C, ReturnZero),
    DM_ENTRY(0x800531C4, ReturnZero),
    DM_ENTRY(0x800543D8, DoNothing),
    DM_ENTRY(0x80055D4C, DoNothing),
    DM_ENTRY(0x80055D54, DoNothing),
    DM_ENTRY(0x80055D5C, DoNothing),
    DM_ENTRY(0x80055D64, DoNothing),
    DM_ENTRY(0x8005C564, ReturnOne),
    DM_ENTRY(0x80060A30, DoNothing),
    DM_ENTRY(0x80061A8C, InitPadPorts),
    DM_ENTRY(0x80061ADC, ReadPadButtons),
    DM_ENTRY(0x80061C48, ReturnZero),
    DM_ENTRY(0x80061CA8, ReturnZero),
    DM_ENTRY(0x80061CB8, ReturnZero),
    DM_ENTRY(0x80061CD0, ReturnZero),
    DM_ENTRY(0x80062820, ReturnZero),
    DM_ENTRY(0x80062870, ReturnZero),
    DM_ENTRY(0x80062A30, ReturnZero),
    DM_ENTRY(0x80062A40, DoNothing),
    DM_ENTRY(0x80062A60, InitPadBuffers),
    DM_ENTRY(0x80062A70, DoNothing),
    DM_ENTRY(0x80062A90, DoNothing),
    DM_ENTRY(0x80062AB0, ReturnZero),
    DM_ENTRY(0x80062AD0, ReturnZero),
    DM_ENTRY(0x80062AE0, ReturnZero),
    DM_ENTRY(0x80062B40, DoNothing),
    DM_ENTRY(0x80063034, DoNothing),
    DM_ENTRY(0x80065828, ByteFill),
    DM_ENTRY(0x80065854, BiosStub_A49),
    DM_ENTRY(0x80065864, BiosStub_A2A),
    DM_ENTRY(0x80065928, DoNothing),
    DM_ENTRY(0x800672EC, SetSemiTransBit),
    DM_ENTRY(0x8006731C, SetRawTextureBit),
    DM_ENTRY(0x80067344, PrimInitF3),
    DM_ENTRY(0x80067358, PrimInitFT3),
    DM_ENTRY(0x8006736C, PrimInitG3),
    DM_ENTRY(0x80067380, PrimInitGT3),
    DM_ENTRY(0x80067394, PrimInitF4),
    DM_ENTRY(0x800673A0, PrimInitFT4),
    DM_ENTRY(0x800673BC, PrimInitG4),
    DM_ENTRY(0x800673D0, PrimInitGT4),
    DM_ENTRY(0x800673E4, PrimInitSprite8),
    DM_ENTRY(0x800673F8, PrimInitSprite16),
    DM_ENTRY(0x8006740C, PrimInitSprite),
    DM_ENTRY(0x80067420, PrimInitTile1),
    DM_ENTRY(0x80067434, PrimInitTile8),
    DM_ENTRY(0x80067448, PrimInitTile16),
    DM_ENTRY(0x8006745C, PrimInitTile),
    DM_ENTRY(0x80067470, PrimInitLineF2),
    DM_ENTRY(0x80067484, PrimInitLineG2),
    DM_ENTRY(0x80067498, PrimInitLineF3),
    DM_ENTRY(0x800674B8, PrimInitLineG3),
    DM_ENTRY(0x800674D8, PrimInitLineF4),
    DM_ENTRY(0x800674F8, PrimInitLineG4),
};

// Worked out from the array, so adding or removing an entry needs no second edit. It has to follow
// the initializer, which is what fixes the array's length.
const size_t FunctionTableCount = sizeof(FunctionTable) / sizeof(FunctionTable[0]);

void Core_InitFunctionMap() {
    // Only the array above is passed; the module lists reach the map through the linker section
    // dm_routine_lists.
    Core_FillFunctionMap(FunctionTable, FunctionTableCount);
    // The number logged is the length of this array, so routines from the module lists are not
    // counted in it.
    Core_Log("[CORE] Function table initialized: %zu functions mapped.\n", FunctionTableCount);
}
