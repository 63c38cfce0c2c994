/*
 * Keeps the console library's interrupt tables in console RAM and calls the routines registered in
 * them. Intr_Start comes first: it sets the started flag and installs the vertical blank and DMA
 * handlers through SetInterruptCallback, which goes by way of a function table in RAM.
 * Intr_Dispatch picks the sources that are both pending and enabled and calls their handlers;
 * RCnt_VSyncHandler and Dma_Dispatch then call the callbacks in their own slots. Callbacks are
 * stored as guest addresses, with 0 for none, and the hardware registers are read and written as
 * ordinary RAM words.
 */
#include "console/system/interrupts.h"

#include "console/system/bios_stubs.h"
#include "core/call.h"
#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"

namespace {

// Hardware registers the modules write; through the RAM mask they land in
// low RAM and nothing reads them.
constexpr uint32_t I_STAT = 0x1F801070;
// Intr_SetHandler changes single bits of this word, and Intr_Stop saves it for Intr_Restart.
constexpr uint32_t I_MASK = 0x1F801074;
// Bits 16 to 22 enable the interrupts of channels 0 to 6, and bits 24 to 30 flag them as raised.
constexpr uint32_t DMA_INTERRUPT = 0x1F8010F4;

// The manager's own state after the 11 handler words: the saved mask and
// the block handed to the BIOS's exception return hook.
constexpr uint32_t INTR_SAVED_MASK = 0x80075078;
constexpr uint32_t INTR_STATE = 0x8007507C;
// Lies 4 bytes into the INTR_STATE block, so it is part of what B(19h) is given.
constexpr uint32_t INTR_STATE_SP = 0x80075080;
constexpr uint32_t INTR_STATE_SP_VALUE = 0x8007605C;
constexpr uint32_t INTR_SOURCES = 11;
constexpr uint32_t DMA_CHANNELS = 8;
// The controller has channels 0 to 6. Bit 31, after their flags, is its summary flag and not a
// channel.
constexpr uint32_t DMA_DISPATCHED_CHANNELS = 7;
constexpr uint32_t VSYNC_SLOTS = 8;
constexpr uint32_t RCNT_REGISTERS_PTR = 0x80076144;
constexpr uint32_t VSYNC_TIMEOUT_MESSAGE = 0x8001362C;

// Guest addresses, since the slots hold 32-bit words for Core_CallAddress to resolve. These four
// must agree with the entries for the same routines in the table at the end.
constexpr uint32_t RCNT_VSYNC_HANDLER = 0x80062568;
constexpr uint32_t RCNT_SET_VSYNC_SLOT = 0x800625E4;
constexpr uint32_t DMA_DISPATCH = 0x800622B8;
constexpr uint32_t DMA_SET_CALLBACK = 0x8006243C;

// The translated table calls: a 24-byte frame keeping ra, the routine from
// the slot of the table the executable's data points at, the caller's
// registers passed on.
void CallTableSlot(uint8_t* ram, CpuState& cpu, uint32_t slot) {
    Core_StackFrame frame(cpu, 24);
    Ram_Write32(ram, frame.Base() + 16, cpu[RA]);
    // The pointer and the slot are read on every call, so an entry replaced by one of the init
    // routines takes effect at once. The slot is a byte offset: 20 is the sixth word.
    uint32_t table = Ram_Read32(ram, INTERRUPT_FUNCTION_TABLE_PTR);
    uint32_t routine = Ram_Read32(ram, table + slot);
    Core_CallAddress(ram, cpu, routine);
    cpu[RA] = Ram_Read32(ram, frame.Base() + 16);
}

void ClearRange(uint8_t* ram, uint32_t address, uint32_t words) {
    // The count may come straight from a guest register, so it is capped at the number of words in
    // RAM to keep the loop finite.
    if (words > RAM_SIZE / 4) words = RAM_SIZE / 4;
    for (uint32_t i = 0; i < words; ++i) Ram_Write32(ram, address + 4 * i, 0);
}

void CallIfSet(uint8_t* ram, CpuState& cpu, uint32_t routine) {
    if (routine != 0) Core_CallAddress(ram, cpu, routine);
}

// A callback slot takes its new routine and gives back the one it held.
uint32_t SwapWord(uint8_t* ram, uint32_t address, uint32_t value) {
    uint32_t old = Ram_Read32(ram, address);
    Ram_Write32(ram, address, value);
    return old;
}

}  // namespace

void SetInterruptCallback(uint8_t* ram, CpuState& cpu) { CallTableSlot(ram, cpu, 8); }
// RCnt_InitHandlers stores RCNT_SET_VSYNC_SLOT at this offset, so after Intr_Start the call
// reaches RCnt_SetVSyncSlot.
void CallInterruptSlot20(uint8_t* ram, CpuState& cpu) { CallTableSlot(ram, cpu, 20); }
void CallInterruptSlot24(uint8_t* ram, CpuState& cpu) { CallTableSlot(ram, cpu, 24); }

void ClearWords(uint8_t* ram, CpuState& cpu) { ClearRange(ram, cpu[A0], cpu[A1]); }

void Intr_Start(uint8_t* ram, CpuState& cpu) {
    // A repeated start changes nothing and returns 0, so handlers already registered survive. The
    // first start returns the flag's address, which is not 0.
    if (Ram_Read16(ram, INTR_STARTED_FLAG) != 0) {
        cpu[V0] = 0;
        return;
    }
    Ram_Write32(ram, I_STAT, 0);
    Ram_Write32(ram, I_MASK, 0);
    // The console saved its context here for the dispatcher to return to;
    // interrupts are never delivered, so the first return is the only one.
    Core_Log("setjmp_recomp\n");
    Ram_Write32(ram, INTR_STATE_SP, INTR_STATE_SP_VALUE);
    cpu[A0] = INTR_STATE;
    Bios_CallVector(ram, cpu, 0xB0, 0x19);
    // Set before the two init calls because Intr_SetHandler stores nothing while the flag is 0,
    // and handlers registered through it would be lost.
    Ram_Write16(ram, INTR_STARTED_FLAG, 1);
    RCnt_InitHandlers(ram, cpu);
    Dma_InitHandlers(ram, cpu);
    Bios_CallVector(ram, cpu, 0xA0, 0x72);
    cpu[V0] = INTR_STARTED_FLAG;
}

void Intr_Dispatch(uint8_t* ram, CpuState& cpu) {
    // Taken once, so a source raised by a handler during the loop waits for the next dispatch.
    // With status 9 and mask 8, pending is 8 and only source 3 runs.
    uint32_t pending = Ram_Read32(ram, I_STAT) & Ram_Read32(ram, I_MASK);
    for (uint32_t i = 0; i < INTR_SOURCES; ++i) {
        if ((pending & (1u << i)) == 0) continue;
        // Cleared before the handler runs, so the same source raised again inside it is not wiped
        // out afterwards. The status is read afresh to keep bits that earlier handlers changed.
        Ram_Write32(ram, I_STAT, Ram_Read32(ram, I_STAT) & ~(1u << i));
        CallIfSet(ram, cpu, Ram_Read32(ram, INTR_HANDLER_WORDS + 4 * i));
    }
}

void Intr_SetHandler(uint8_t* ram, CpuState& cpu) {
    uint32_t index = cpu[A0];
    uint32_t routine = cpu[A1];
    if (index >= INTR_SOURCES) {
        cpu[V0] = 0;
        return;
    }
    uint32_t slot = INTR_HANDLER_WORDS + 4 * index;
    uint32_t old = Ram_Read32(ram, slot);
    // Before the start, or when the routine is already installed, the table and mask stay as they
    // are. The old routine is returned either way.
    if (routine != old && Ram_Read16(ram, INTR_STARTED_FLAG) != 0) {
        Ram_Write32(ram, slot, routine);
        uint32_t mask = Ram_Read32(ram, I_MASK);
        // The enable bit follows the slot: a routine for source 3 sets bit 8 in value, and 0 as
        // the routine clears it.
        mask = routine ? (mask | (1u << index)) : (mask & ~(1u << index));
        Ram_Write32(ram, I_MASK, mask);
        int counter = -1;
        // Source 0 is the vertical blank and 4 to 6 are the three timers. C(0Ah) numbers them
        // differently, timers 0 to 2 first and the vertical blank as 3; other sources need no such
        // call.
        switch (index) {
            case 0: counter = 3; break;
            case 4: counter = 0; break;
            case 5: counter = 1; break;
            case 6: counter = 2; break;
            default: break;
        }
        if (counter >= 0) {
            cpu[A0] = uint32_t(counter);
            // The flag is 1 when the handler is removed and 0 when one is installed.
            cpu[A1] = routine == 0 ? 1 : 0;
            Bios_CallVector(ram, cpu, 0xC0, 0x0A);
        }
    }
    cpu[V0] = old;
}

void Intr_Stop(uint8_t* ram, CpuState& cpu) {
    // Must come before the next line zeroes the mask, as Intr_Restart has no other copy. The
    // handler table and the started flag are kept, so a restart needs no new registration.
    Ram_Write32(ram, INTR_SAVED_MASK, Ram_Read32(ram, I_MASK));
    Ram_Write32(ram, I_MASK, 0);
    Ram_Write32(ram, I_STAT, 0);
    Bios_CallVector(ram, cpu, 0xB0, 0x18);
}

void Intr_Restart(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, I_MASK, Ram_Read32(ram, INTR_SAVED_MASK));
    cpu[A0] = INTR_STATE;
    Bios_CallVector(ram, cpu, 0xB0, 0x19);
}

void Dma_InitHandlers(uint8_t* ram, CpuState& cpu) {
    // Old callbacks are dropped before the dispatcher is installed for source 3, the DMA
    // interrupt.
    ClearRange(ram, DMA_CALLBACK_WORDS, DMA_CHANNELS);
    cpu[A0] = 3;
    cpu[A1] = DMA_DISPATCH;
    SetInterruptCallback(ram, cpu);
    // The second word of the function table now leads to Dma_SetCallback.
    Ram_Write32(ram, Ram_Read32(ram, INTERRUPT_FUNCTION_TABLE_PTR) + 4, DMA_SET_CALLBACK);
}

void Dma_Dispatch(uint8_t* ram, CpuState& cpu) {
    uint32_t dicr = Ram_Read32(ram, DMA_INTERRUPT);
    for (uint32_t ch = 0; ch < DMA_DISPATCHED_CHANNELS; ++ch) {
        // The raised flag of channel 3, for example, is bit 27.
        if ((dicr & (1u << (24 + ch))) == 0) continue;
        CallIfSet(ram, cpu, Ram_Read32(ram, DMA_CALLBACK_WORDS + 4 * ch));
    }
}

void Dma_SetCallback(uint8_t* ram, CpuState& cpu) {
    uint32_t ch = cpu[A0];
    if (ch >= DMA_CHANNELS) {
        cpu[V0] = 0;
        return;
    }
    uint32_t old = SwapWord(ram, DMA_CALLBACK_WORDS + 4 * ch, cpu[A1]);
    uint32_t dicr = Ram_Read32(ram, DMA_INTERRUPT);
    // A channel's interrupt is enabled just while it has a callback: for channel 3 this is bit 19.
    dicr = cpu[A1] ? (dicr | (1u << (16 + ch))) : (dicr & ~(1u << (16 + ch)));
    Ram_Write32(ram, DMA_INTERRUPT, dicr);
    cpu[V0] = old;
}

void RCnt_InitHandlers(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, RAM_TICK_COUNTER, 0);
    ClearRange(ram, VSYNC_CALLBACK_WORDS, VSYNC_SLOTS);
    cpu[A0] = 0;
    cpu[A1] = RCNT_VSYNC_HANDLER;
    // Source 0 is the vertical blank, so its handler counts ticks from the 0 written above.
    SetInterruptCallback(ram, cpu);
    Ram_Write32(ram, Ram_Read32(ram, INTERRUPT_FUNCTION_TABLE_PTR) + 20, RCNT_SET_VSYNC_SLOT);
}

void RCnt_VSyncHandler(uint8_t* ram, CpuState& cpu) {
    // The tick goes up first, so callbacks see the new count. Each slot is read just before its
    // call, so a callback that changes a later slot affects this same pass.
    Ram_Write32(ram, RAM_TICK_COUNTER, Ram_Read32(ram, RAM_TICK_COUNTER) + 1);
    for (uint32_t i = 0; i < VSYNC_SLOTS; ++i) CallIfSet(ram, cpu, Ram_Read32(ram, VSYNC_CALLBACK_WORDS + 4 * i));
}

void RCnt_SetVSyncSlot(uint8_t* ram, CpuState& cpu) {
    uint32_t slot = cpu[A0];
    // Slots 0 to 7 are valid; any other number returns 0 and stores nothing.
    if (slot >= VSYNC_SLOTS) {
        cpu[V0] = 0;
        return;
    }
    cpu[V0] = SwapWord(ram, VSYNC_CALLBACK_WORDS + 4 * slot, cpu[A1]);
}

void VSync_WaitCount(uint8_t* ram, CpuState& cpu) {
    int32_t target = int32_t(cpu[A0]);
    // The timeout is counted in passes of the loop, 32768 for each unit of a1, and not in time.
    uint32_t count = cpu[A1] << 15;
    while (int32_t(Ram_Read32(ram, RAM_TICK_COUNTER)) < target) {
        // The test for 0 comes first so that a zero timeout gives up on the first pass instead of
        // wrapping round to the largest count.
        if (count == 0 || --count == 0) {
            cpu[A0] = VSYNC_TIMEOUT_MESSAGE;
            Bios_CallVector(ram, cpu, 0xB0, 0x3F);
            cpu[A0] = 3;
            Bios_CallVector(ram, cpu, 0xC0, 0x0A);
            return;
        }
    }
}

void RCnt_Set(uint8_t* ram, CpuState& cpu) {
    uint32_t counter = cpu[A0];
    if (counter > 2) {
        cpu[V0] = 0;
        return;
    }
    // Each counter has a 16-byte block with the count at 0, the mode at 4 and the target at 8;
    // counter 2 starts at offset 32.
    uint32_t regs = Ram_Read32(ram, RCNT_REGISTERS_PTR) + 16 * counter;
    Ram_Write32(ram, regs + 4, 0);
    Ram_Write32(ram, regs + 8, cpu[A1]);
    Ram_Write32(ram, regs + 0, 0);
    // The mode is cleared first and written last, so the counter's new mode applies only once the
    // target and the zero count are in place.
    Ram_Write32(ram, regs + 4, cpu[A2]);
    cpu[V0] = 1;
}

// Sets the count back to 0 and leaves mode and target alone. Counters above 2 are refused with 0.
void RCnt_Reset(uint8_t* ram, CpuState& cpu) {
    uint32_t counter = cpu[A0];
    if (counter > 2) {
        cpu[V0] = 0;
        return;
    }
    Ram_Write32(ram, Ram_Read32(ram, RCNT_REGISTERS_PTR) + 16 * counter, 0);
    cpu[V0] = 1;
}

// ClearWords stands at three addresses, since one host routine can serve several console ones.
DM_ROUTINES(
    DM_ROUTINE(0x80061B84, SetInterruptCallback),
    DM_ROUTINE(0x80061C18, CallInterruptSlot20),
    DM_ROUTINE(0x80061C48, ReturnZero),
    DM_ROUTINE(0x80061C78, CallInterruptSlot24),
    DM_ROUTINE(0x80061CA8, ReturnZero),
    DM_ROUTINE(0x80061CB8, ReturnZero),
    DM_ROUTINE(0x80061CD0, ReturnZero),
    DM_ROUTINE(0x80061CEC, Intr_Start),
    DM_ROUTINE(0x80061DC8, Intr_Dispatch),
    DM_ROUTINE(0x80061FB0, Intr_SetHandler),
    DM_ROUTINE(0x80062104, Intr_Stop),
    DM_ROUTINE(0x800621B4, Intr_Restart),
    DM_ROUTINE(0x8006223C, ClearWords),
    DM_ROUTINE(0x80062268, Dma_InitHandlers),
    DM_ROUTINE(0x800622B8, Dma_Dispatch),
    DM_ROUTINE(0x8006243C, Dma_SetCallback),
    DM_ROUTINE(0x800624E4, ClearWords),
    DM_ROUTINE(0x80062510, RCnt_InitHandlers),
    DM_ROUTINE(0x80062568, RCnt_VSyncHandler),
    DM_ROUTINE(0x800625E4, RCnt_SetVSyncSlot),
    DM_ROUTINE(0x80062610, ClearWords),
    DM_ROUTINE(0x80062784, VSync_WaitCount),
    DM_ROUTINE(0x800628B0, RCnt_Set),
    DM_ROUTINE(0x800629F8, RCnt_Reset));
