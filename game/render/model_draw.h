// TMD models as the game keeps them: images in RAM whose vertex and normal
// indices are turned into byte offsets once, four model slots, a current
// model and object, and the three lit drawers that light the current
// object's polygons from the screen-vertex cache and link GPU packets into
// the frame's ordering table.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

constexpr uint32_t TMD_SLOT_TABLE = 0x80190240;  // four u32 TMD addresses
constexpr uint32_t TMD_SLOT_COUNT = 4;
constexpr uint32_t CURRENT_TMD = 0x80190250;     // u32
// The executable's base colour word (r, g, b, code), the lighting input of
// textured polygons.
constexpr uint32_t BASE_COLOUR = 0x8007636C;

// Object record fields (offsets relative to the object table, TMD + 12).
constexpr uint32_t TMD_OBJ_VERTEX_OFFSET = 0, TMD_OBJ_VERTEX_COUNT = 4;
constexpr uint32_t TMD_OBJ_NORMAL_OFFSET = 8, TMD_OBJ_NORMAL_COUNT = 12;
constexpr uint32_t TMD_OBJ_PRIM_OFFSET = 16, TMD_OBJ_PRIM_COUNT = 20, TMD_OBJ_SCALE = 24;
constexpr uint32_t TMD_OBJECT_COUNT = 8;  // u32 in the head

void RegisterTmd(uint8_t* ram, CpuState& cpu);
void SetTmdSlot(uint8_t* ram, CpuState& cpu);
void SelectTmdSlot(uint8_t* ram, CpuState& cpu);
void GetTmdObject(uint8_t* ram, CpuState& cpu);
void SetVertexArray(uint8_t* ram, CpuState& cpu);
void SelectTmdObject(uint8_t* ram, CpuState& cpu);
void DM_TMDIndicesToOffsets(uint8_t* ram, CpuState& cpu);
void DrawLitModelFaded(uint8_t* ram, CpuState& cpu);
void DrawLitModel(uint8_t* ram, CpuState& cpu);
void DrawEnemyPolygons(uint8_t* ram, CpuState& cpu);

// Checks the TMD image of `size` bytes at tmd (cut at the end of RAM) once,
// before it is converted or drawn, and makes its counts safe to walk, in
// place: a head whose object table does not fit sets the object count to 0
// (the model is refused); an object whose vertex or normal array lies
// outside the image gets all three counts 0; a primitive count that runs
// past the image is cut to the primitives that lie inside. A sound image is
// left as it is, and a second check finds nothing to change. Returns the
// object count kept. An image shorter than its 12-byte head is no model: it
// is left alone (0 is returned) and must not be registered. Loaders that know the file or pack size call it before
// RegisterTmd or DM_TMDIndicesToOffsets, which check against the end of RAM
// only; a never-converted image (tile models stored with byte offsets) is
// checked with it alone.
uint32_t Tmd_Validate(uint8_t* ram, uint32_t tmd, uint32_t size);

// Words after the header that a lit primitive's layout needs (0 for a mode
// the conversion and the drawers do not handle). A primitive shorter than its
// layout is neither converted nor drawn.
uint32_t Tmd_LitLayoutWords(uint32_t mode);
