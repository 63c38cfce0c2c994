// Model packs: a TMD model with, optionally, vertex animation data, kept in
// one table by slot number. The start-up data registers two model files of
// packs that stay loaded; the scene pass loads the packs of enemies and
// objects into ModelPackHeap as they come into view. Also the map's animated
// decorations, the upload of TIM image chains and one fixed-model drawer.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// ModelPackTable: one u32 per slot, the console address of the pack
// registered there, 0 for none. Right after it lies the current vertex
// array word, so the table's last slot is the last one written.
constexpr uint32_t MODEL_PACK_TABLE = 0x80190254;
constexpr uint32_t MODEL_PACK_SLOTS = 576;
inline constexpr uint32_t ModelPackEntry(uint32_t slot) { return MODEL_PACK_TABLE + 4 * slot; }
// Slots below this stay loaded and are used without a state test; the
// others are ModelPackHeap blocks whose state byte says whether they may be
// drawn.
constexpr uint32_t MODEL_PACK_RESIDENT_SLOTS = 104;
// Slot ranges.
constexpr uint32_t HUD_DIGIT_PACK_SLOT = 3;    // digits 0-9 in slots 3-12
constexpr uint32_t WEAPON_PACK_SLOT = 32;
constexpr uint32_t EFFECT_PACK_SLOTS = 40;     // effects and decorations: 40 + model
constexpr uint32_t ENEMY_PACK_SLOTS = 128;     // 128 + enemy model, archive 0 files 0-127
constexpr uint32_t OBJECT_PACK_SLOTS = 256;    // 256 + object type, archive 0 files 128-447
constexpr uint32_t MODEL_PACK_ARCHIVE = 0;

// Model pack: u32 words at its start, offsets relative to the pack.
constexpr uint32_t PACK_LENGTH = 0;      // the pack's bytes, this word included
constexpr uint32_t PACK_ANIMATED = 4;    // non-zero: vertex animation data follows
constexpr uint32_t PACK_TMD = 8;         // offset of the TMD
constexpr uint32_t PACK_STREAMS = 12;    // offset of the stream table (u32 offsets)
constexpr uint32_t PACK_ANIMATIONS = 16; // offset of the animation table (u32 offsets)
constexpr uint32_t PACK_STATIC_HEAD = 12;
constexpr uint32_t PACK_ANIMATED_HEAD = 20;
// A model-file record of this length or less is empty.
constexpr uint32_t PACK_EMPTY_RECORD = 4;

// A model file: u16 record count, then from +4 the records (each a pack
// beginning with its length) one after the other.
constexpr uint32_t MODEL_FILE_COUNT = 0;
constexpr uint32_t MODEL_FILE_RECORDS = 4;

// MapDecoration: 128 records of 24 bytes.
constexpr uint32_t MAP_DECORATIONS = 0x80197228;
constexpr uint32_t MAP_DECORATION_SIZE = 24;
constexpr uint32_t MAP_DECORATION_COUNT = 128;
constexpr uint32_t MD_SLOT = 0;        // u16 pack id (drawn from slot id + 40); 0xFFFF empty
constexpr uint32_t MD_LAYER_MASK = 2;  // u8
constexpr uint32_t MD_PHASES = 3;      // u8: TMD objects 0..n-1
constexpr uint32_t MD_PERIOD = 4;      // u8 frames per phase, 0 still
constexpr uint32_t MD_PHASE = 5;       // u8 current phase
constexpr uint32_t MD_X = 8, MD_Y = 12, MD_Z = 16;  // s32
constexpr uint16_t MAP_DECORATION_EMPTY = 0xFFFF;
inline constexpr uint32_t MapDecorationAddr(uint32_t i) { return MAP_DECORATIONS + MAP_DECORATION_SIZE * i; }
// The frame counter that paces the phases.
constexpr uint32_t DECORATION_FRAME_COUNTER = 0x80197224;

// The map contents file's decoration record (16 bytes).
constexpr uint32_t DECORATION_SOURCE_SIZE = 16;
constexpr uint32_t DS_SLOT = 0;      // u16, 0xFFFF empty
constexpr uint32_t DS_PHASES = 2;    // u8
constexpr uint32_t DS_PERIOD = 3;    // u8
constexpr uint32_t DS_LAYER = 4;     // u8 layer mask
constexpr uint32_t DS_TILE_Z = 5;    // u8
constexpr uint32_t DS_TILE_X = 6;    // u8
constexpr uint32_t DS_Z_OFFSET = 10; // s16
constexpr uint32_t DS_X_OFFSET = 12; // s16
constexpr uint32_t DS_HEIGHT = 14;   // s16 above the floor, negative upward

// Translated routines.
void DrawFixedModel(uint8_t* ram, CpuState& cpu);       // object 0 of TMD slot 3, fixed light
void RegisterModelPacks(uint8_t* ram, CpuState& cpu);   // a0 first slot, a1 model file
void RegisterModelPack(uint8_t* ram, CpuState& cpu);    // a0 slot, a1 pack
void SelectModelPack(uint8_t* ram, CpuState& cpu);      // a0 slot; v0 its TMD, 0 none
void SetupMapDecorations(uint8_t* ram, CpuState& cpu);  // a0 the 128 source records
void UploadTimChain(uint8_t* ram, CpuState& cpu);       // a0 chain
void GetLoadedModelPack(uint8_t* ram, CpuState& cpu);   // a0 slot; v0 pack or 0
void RequestModelPack(uint8_t* ram, CpuState& cpu);     // a0 archive, a1 file index, a2 slot
void OnModelPackLoaded(uint8_t* ram, CpuState& cpu);    // a0 pack, a1 sectors read

// Host forms.
// The pack registered in a slot, 0 for none or a slot past the table.
uint32_t ModelPack_At(const uint8_t* ram, uint32_t slot);
// GetLoadedModelPack's answer.
uint32_t ModelPack_Loaded(const uint8_t* ram, uint32_t slot);
// The pack's TMD.
inline uint32_t ModelPack_Tmd(uint32_t pack, uint32_t tmdOffset) { return pack + tmdOffset; }
// Checks a pack of at most `room` bytes before it is registered: its length
// word fits the room and holds its head, the TMD lies inside the pack and
// keeps at least one object (its counts made safe by Tmd_Validate), and an
// animated pack's two tables start inside it. The animation data itself is
// checked where it is read (see anim_cache.h). True when the pack may be
// used.
bool ModelPack_Check(uint8_t* ram, uint32_t pack, uint32_t room);
// RegisterModelPacks over a model file of `size` bytes: records that run
// past the file end the walk, damaged packs leave their slot as it was, and
// the walk stops at the table's last slot. The start-up loader calls it with
// the database section's length.
void ModelPacks_RegisterFile(uint8_t* ram, CpuState& cpu, uint32_t firstSlot, uint32_t file, uint32_t size);
// SetupMapDecorations over a section of `size` bytes: records past its end
// are empty.
void Decorations_Setup(uint8_t* ram, CpuState& cpu, uint32_t source, uint32_t size);
