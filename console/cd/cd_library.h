// The console CD-ROM library: commands go to the CD command emulation,
// sector reads copy straight from the disc image, status queries and
// callback setters are traced host routines. The translated remainder
// writes drive registers that land in low RAM.
#pragma once
#include "core/cpu_state.h"

// Library state words in console RAM.
constexpr uint32_t CD_CALLBACK_WORD = 0x8006F478;
constexpr uint32_t CD_CALLBACK_WORD2 = 0x8006F47C;
constexpr uint32_t CD_READ_END_WORD = 0x8006F480;
constexpr uint32_t CD_MESSAGE_LEVEL = 0x8006F484;
constexpr uint32_t CD_LAST_STATUS = 0x8006F488;
constexpr uint32_t CD_LAST_MODE = 0x8006F48C;
constexpr uint32_t CD_VOLUME_COUNTER = 0x8006F490;
constexpr uint32_t CD_INTR_BYTES = 0x8006F754;   // 0x8006F754..0x8006F756
constexpr uint32_t CD_INTR_WORDS = 0x8006F758;   // ten words
constexpr uint32_t CD_READ_BUFFER = 0x8006F764;
constexpr uint32_t CD_READ_SECTOR_WORDS = 0x8006F76C;
constexpr uint32_t CD_READ_LEFT = 0x8006F770;
constexpr uint32_t CD_READ_LEFT_COPY = 0x8006F774;
constexpr uint32_t CD_RESULT_AREA = 0x80076498;
constexpr uint32_t CD_RESULT_AREA2 = 0x800764A0;
constexpr uint32_t CD_WAIT_DEADLINE = 0x800764A8;
constexpr uint32_t CD_WAIT_COUNTER = 0x800764AC;
constexpr uint32_t CD_WAIT_NAME = 0x800764B0;
// The game's current disc request (console address of a CdRequest).
constexpr uint32_t CD_REQUEST_DONE_OFFSET = 36;


void DM_CdMode(uint8_t* ram, CpuState& cpu);
void DM_CdLastCom(uint8_t* ram, CpuState& cpu);
void CdFlush(uint8_t* ram, CpuState& cpu);
void DM_CdIntstr(uint8_t* ram, CpuState& cpu);
void Cd_WaitWrapper(uint8_t* ram, CpuState& cpu);
void Cd_SetCallbackWord(uint8_t* ram, CpuState& cpu);
void DMCD_CdSyncCallback(uint8_t* ram, CpuState& cpu);
void DMCD_CdReadyCallback(uint8_t* ram, CpuState& cpu);
void CdControl(uint8_t* ram, CpuState& cpu);
void Cd_IssueRetryTail(uint8_t* ram, CpuState& cpu);
void Cd_IssueCommandTail(uint8_t* ram, CpuState& cpu);
void Cd_ReturnOneTail(uint8_t* ram, CpuState& cpu);
void Cd_TraceStubOne(uint8_t* ram, CpuState& cpu);
void Cd_DmaCallbackStub(uint8_t* ram, CpuState& cpu);
void Cd_TakeStatus(uint8_t* ram, CpuState& cpu);
void ReadDiscSectors(uint8_t* ram, CpuState& cpu);
void LbaToMsf(uint8_t* ram, CpuState& cpu);
void MsfToLba(uint8_t* ram, CpuState& cpu);
void Cd_WaitCommandDone(uint8_t* ram, CpuState& cpu);
void CD_cw_8004DBE0(uint8_t* ram, CpuState& cpu);
void Cd_HwResetSequence(uint8_t* ram, CpuState& cpu);
void Cd_HwInitRegisters(uint8_t* ram, CpuState& cpu);
void Cd_VolumeInit(uint8_t* ram, CpuState& cpu);
void Cd_InstallInterrupt(uint8_t* ram, CpuState& cpu);
void Cd_InitBody(uint8_t* ram, CpuState& cpu);
void ReadDiscSectorsPlain(uint8_t* ram, CpuState& cpu);
void CdWaitForCompletion(uint8_t* ram, CpuState& cpu);
void Cd_WaitDmaIdle(uint8_t* ram, CpuState& cpu);
void Cd_TraceStubZero(uint8_t* ram, CpuState& cpu);
void Cd_InterruptHandler(uint8_t* ram, CpuState& cpu);
void Cd_ReadSectorHandler(uint8_t* ram, CpuState& cpu);
void Cd_Start(uint8_t* ram, CpuState& cpu);
void Cd_EventReady(uint8_t* ram, CpuState& cpu);
void Cd_EventDone(uint8_t* ram, CpuState& cpu);
void Cd_TraceStub(uint8_t* ram, CpuState& cpu);

// Sector number of a BCD {minute, second, frame} position, and back.
int32_t Cd_MsfToSector(uint8_t minute, uint8_t second, uint8_t frame);
void Cd_SectorToMsf(int32_t sector, uint8_t out[3]);
