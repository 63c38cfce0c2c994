#include "console/system/pad_card.h"

#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/function_map.h"
#include "core/routine_list.h"
#include "platform/input/pad.h"
#include "platform/system/zeri_system.h"

uint16_t Pad_ButtonMask(uint16_t buttonWord) {
    uint16_t pressed = uint16_t(~buttonWord);
    return uint16_t((pressed << 8) | (pressed >> 8));
}

void InitPadBuffers(uint8_t*, CpuState&) {
    // Port 1 is always a pad (digital unless already analog); port 2 is
    // absent unless a pad type was already seen there.
    PadSlot[0].buffer = PadBuffer1;
    PadSlot[0].deviceIndex = -1;
    if (PadBuffer1[1] != PAD_TYPE_DIGITAL && PadBuffer1[1] != PAD_TYPE_ANALOG) PadBuffer1[1] = PAD_TYPE_DIGITAL;
    PadBuffer1[2] = 0xFF;
    PadBuffer1[3] = 0xFF;
    for (int i = 4; i < 8; ++i) PadBuffer1[i] = 0x80;

    PadSlot[1].buffer = PadBuffer2;
    PadSlot[1].deviceIndex = -1;
    if (PadBuffer2[1] != PAD_TYPE_DIGITAL && PadBuffer2[1] != PAD_TYPE_ANALOG) PadBuffer2[1] = PAD_TYPE_NONE;
    PadBuffer2[2] = 0xFF;
    PadBuffer2[3] = 0xFF;
    for (int i = 4; i < 8; ++i) PadBuffer2[i] = 0x80;

    PadsInitialised = 1;
}

void InitPadPorts(uint8_t* ram, CpuState& cpu) {
    Ram_Write32(ram, PAD_PORT_MODE_WORD, cpu[A0]);
    Ram_Write32(ram, PAD_STATE_WORD, 0xFFFFFFFFu);
    // The pad library takes the vertical-blank slot over: any callback that
    // was installed is gone.
    ZerI_HookFn previous = VSyncHook.exchange(nullptr);
    cpu[V0] = uint32_t(reinterpret_cast<uintptr_t>(previous));
    InitPadBuffers(ram, cpu);
    cpu[A0] = 0;
}

void ReadPadButtons(uint8_t*, CpuState& cpu) {
    ZerI_Pad_Update();
    cpu[V0] = Pad_ButtonMask(uint16_t(PadBuffer1[2] | (PadBuffer1[3] << 8)));
}

void PadChkVsync_0(uint8_t*, CpuState& cpu) {
    Core_Log("PadChkVsync_0\n");
    cpu[V0] = 0;
}

void StartCARD(uint8_t*, CpuState& cpu) {
    Core_Log("StartCARD\n");
    cpu[V0] = 0;
}

void InitCARD(uint8_t* ram, CpuState& cpu) {
    Core_Log("\nInitCARD\n");
    // B(4Ah): the BIOS's card start, answered with success.
    cpu[T2] = 0xB0;
    cpu[T1] = 0x4A;
    Core_CallAddress(ram, cpu, 0xB0);
}

DM_ROUTINES(
    DM_ROUTINE(0x8004C8C4, InitCARD),
    DM_ROUTINE(0x8004C8E4, StartCARD),
    DM_ROUTINE(0x8004C8F4, DoNothing),
    DM_ROUTINE(0x8004CA38, PadChkVsync_0),
    DM_ROUTINE(0x80061A8C, InitPadPorts),
    DM_ROUTINE(0x80061ADC, ReadPadButtons),
    DM_ROUTINE(0x80062A60, InitPadBuffers));
