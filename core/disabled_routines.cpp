// Console routines of the game's code that this system disables: their work
// is done by the host or is not needed, so each address is served by one of
// the shared routines of the function map (it returns at once, or answers 0).
#include "core/function_map.h"
#include "core/routine_list.h"

DM_ROUTINES(
    DM_ROUTINE(0x80013E68, DoNothing),
    DM_ROUTINE(0x800161C0, DoNothing),
    DM_ROUTINE(0x80017FAC, DoNothing),
    DM_ROUTINE(0x800182A0, ReturnZero),
    DM_ROUTINE(0x800186B8, DoNothing),
    DM_ROUTINE(0x800244D8, DoNothing),
    DM_ROUTINE(0x80048864, DoNothing),
    DM_ROUTINE(0x8004886C, DoNothing),
    DM_ROUTINE(0x8004C24C, DoNothing));
