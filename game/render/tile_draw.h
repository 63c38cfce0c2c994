// The depth-cued drawers of map tiles: every vertex carries a fog value, the
// flat normal of a textured triangle or quad is lit once and the lit colour
// is pulled towards the far colour at each vertex on its own, so that a flat
// TMD primitive becomes a gouraud GPU polygon fading into the fog. One drawer
// for ordinary tiles; one that also sends polygons that come too close or
// grow too large on screen through the geometry library's clipper and draws
// the result as a fan; and a finer copy of a small tile object, each
// textured triangle and quad split into four.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

// The ordering-table offset of map tiles.
constexpr uint32_t TILE_OT_OFFSET = 240;

// The clipper's record-pointer array of the depth-cued drawer: list A (the
// clipped polygon's vertices come back here) and list B 40 bytes further.
constexpr uint32_t CLIP_RECORD_LISTS = 0x80194ACC;
// The ClipVertex word the clipper leaves alone, where the fan keeps each
// vertex's colour.
constexpr uint32_t CV_COLOUR = 28;

// Screen edges longer than these (either sign) send a polygon through the
// clipper: the GPU does not draw longer ones.
constexpr int32_t TILE_EDGE_MAX_DY = 511;
constexpr int32_t TILE_EDGE_MAX_DX = 1023;
// Clipped or clipping-path packets never go nearer than this entry.
constexpr uint32_t TILE_OT_NEAREST = 16;

// The subdivided copy: a one-object TMD body 12 bytes into a buffer of the
// caller's (a 4096-byte area of the tile drawer's stack frame): the 28-byte
// object header, the primitives, the vertices (the source's, then the new
// midpoints) and the normals, offsets relative to the header.
constexpr uint32_t SUBDIVISION_BUFFER_SIZE = 4096;
constexpr uint32_t SUBDIVISION_HEADER = 12;
// Only objects with fewer primitives than this are subdivided.
constexpr uint32_t SUBDIVISION_MAX_PRIMITIVES = 16;

// a0 object of the current TMD (its vertex array made current by the caller).
void DrawTilePolygons(uint8_t* ram, CpuState& cpu);
// a0 object, a1 ordering-table offset, a2 a subdivided copy or 0.
void DrawDepthCuedModel(uint8_t* ram, CpuState& cpu);
// a0 vertex count of the clipped polygon in list A, a1 its normal, a2 clut,
// a3 texture page, [sp+16] semi-transparency bit (mode & 2), [sp+20]
// ordering-table offset.
void DrawClippedPolygon(uint8_t* ram, CpuState& cpu);
// a0 TMD, a1 object, a2 buffer. The size of the copy is worked out first:
// v0 = 1 when the copy was made, 0 when it would not fit the 4096-byte
// buffer (nothing is written then).
void SubdivideTmdObject(uint8_t* ram, CpuState& cpu);
