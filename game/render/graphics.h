// The game's frame machinery: the one-time graphics set-up, the renderer's
// tables, and the double-buffered frame (two ordering tables, two packet
// buffers and two pairs of environments in console RAM; one 320 x 240 area
// of video memory is drawn while the other is shown).
//
// Every drawer of the world renderer and the menus takes its GPU packets
// from the current PacketBuffer and links them into the current ordering
// table (see Gfx_AllocPacket and Gfx_LinkPacket).
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// Index (0 or 1) of the buffer being drawn this frame; 255 before the first
// frame, so that the first BeginFrame picks buffer 0.
constexpr uint32_t FRAME_BUFFER_INDEX = 0x80180138;  // u8
constexpr uint32_t PACKET_AREA_BASE = 0x8018013C;    // u32
// Two PacketBuffer records {start, end (first byte past), current}.
constexpr uint32_t PACKET_BUFFERS = 0x80180140;
constexpr uint32_t PACKET_BUFFER_RECORD_SIZE = 12;
constexpr uint32_t PB_START = 0, PB_END = 4, PB_CURRENT = 8;
constexpr uint32_t CURRENT_PACKET_BUFFER = 0x80180158;  // u32: address of a PacketBuffer record
// Two ordering tables of 8192 entries.
constexpr uint32_t FRAME_ORDERING_TABLES = 0x8018015C;
constexpr uint32_t FRAME_ORDERING_TABLE_STRIDE = 0x8000;
constexpr uint32_t FRAME_OT_ENTRIES = 8192;
constexpr uint32_t CURRENT_ORDERING_TABLE = 0x8019015C;  // u32
// Two DrawEnv records (92 bytes) and two DispEnv records (20 bytes).
constexpr uint32_t FRAME_DRAW_ENV = 0x80190160;
constexpr uint32_t FRAME_DISP_ENV = 0x80190218;
// Where the packet area lies and how big each buffer is in the game's
// layout (menus and still screens shrink both to 25600 bytes for a while).
constexpr uint32_t PACKET_AREA_START = 0x800FEA80;
constexpr uint32_t PACKET_BUFFER_SIZE = 102400;
// The frustum clipper's work area of the depth-cued drawers.
constexpr uint32_t CLIP_WORK_AREA_RECORDS = 0x80194B1C;

void InitGraphics(uint8_t* ram, CpuState& cpu);
void ClearRendererTables(uint8_t* ram, CpuState& cpu);
void BeginFrame(uint8_t* ram, CpuState& cpu);
void EndFrame(uint8_t* ram, CpuState& cpu);

// ---- A picture held on screen while the game waits for the pad -------------
// The console's waits for a press (a still picture, a map picture, a
// message) polled the pad without drawing, its display showing the last
// frame for as long as it took. Here the pads and the window's events come
// with the frames and a window must keep repainting, so the held picture's
// frames are drawn again between two looks at the pad.
//
// One look at port 1: `updates` pad updates, then true when a button is
// down (down) or when none is (!down).
bool Gfx_LookAtPad(bool down, int updates);
// Until that look says so; `draw` draws the held picture's frames (the
// same picture each time) before each further look.
template <typename Draw>
void Gfx_HoldPicture(bool down, int updates, Draw&& draw) {
    while (!Gfx_LookAtPad(down, updates)) draw();
}

// The packet rule every drawer follows. Reserves size bytes from the
// current packet buffer and returns the packet's address, or 0 when the
// buffer is used up: `current` stays advanced, so every later drawer of the
// frame fails the same test and draws nothing more.
uint32_t Gfx_AllocPacket(uint8_t* ram, uint32_t size);
// Puts the packet into entry index of the current ordering table: the
// entry's old link goes into the packet's tag (its length byte is kept), the
// packet's address into the entry. The caller has checked the index.
void Gfx_LinkPacket(uint8_t* ram, uint32_t packet, uint32_t index);
