// The last drawn frame kept for the pictures between game frames: its
// vertex list and draw batches as the ordering-table walk left them, and
// for each polygon whose corners the geometry coprocessor projected, the
// projection records of those corners (platform/geometry/projection_log.h).
// A picture between two game frames is this frame's vertex list with those
// corners projected again for a camera part of the way from the previous
// game frame's to this one's; every other vertex (the HUD, sprites, lines,
// anything drawn without the coprocessor) stays where the frame had it.
//
// While ProjectionLogRecording is set, the packet parser tags each polygon
// as it builds its vertices (KeptFrame_TagPolygon) and the draw of the
// walk's batches keeps the frame (KeptFrame_Capture).
#pragma once
#include <cstdint>

#include "platform/geometry/projection_log.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"

// A polygon of the frame whose corners the coprocessor projected.
struct KeptPolygon {
    uint32_t firstVertex;    // its first vertex in the vertex list
    uint32_t record[4];      // projection records of P0..P3 (indices)
    int16_t offsetX, offsetY;  // the drawing offset its vertices carry
    uint8_t corners;         // 3 or 4 (a quad's six vertices are P0 P1 P2 P1 P2 P3)
    uint8_t world;           // its set-up places it in the world through the camera
};
constexpr uint32_t MAX_KEPT_POLYGONS = MAX_VERTEX_BUFFER_SIZE / 3;

struct KeptFrameRecord {
    BatchVertex vertices[MAX_VERTEX_BUFFER_SIZE];
    uint32_t vertexCount;
    RenderSplit splits[MAX_DRAW_SPLITS];  // splits 1..splitCount of the walk, from 0
    uint32_t splitCount;
    KeptPolygon polygons[MAX_KEPT_POLYGONS];
    uint32_t polygonCount;
    uint32_t worldPolygons;  // those placed in the world through the camera
    DispEnv dispEnv;         // the display area the batches were drawn for
    // The coprocessor's log of the frame (ProjectionLog_Closed after the
    // capture) and whether it, or the polygon list, ran out of room.
    const ProjectionFrame* projections;
    // The log of the frame recorded before it (its models' places in the
    // previous frame, when that frame was the one right before).
    const ProjectionFrame* before;
    bool overflow;
    uint32_t serial;         // captures so far, this one included (0: none)
};
extern KeptFrameRecord KeptFrame;

// Tags one polygon the packet parser has just built: its vertices start at
// firstVertex of the vertex list, its corners' screen words are
// words[0], words[stride], ... (corners of them), and they carry the drawing
// offset. A polygon whose corners are not all in the frame's projection log
// under one common set-up stays untagged (drawn as it is).
void KeptFrame_TagPolygon(uint32_t firstVertex, const uint32_t* words, uint32_t stride, int corners, SplitPoint offset);
// The tagged polygons of the frame being built are forgotten (the vertex
// list was emptied).
void KeptFrame_ForgetBuilding();
// Keeps the frame whose batches the walk is about to draw: the vertex list
// (n vertices, blend modes already in), splits 1..SplitCount, the tagged
// polygons; closes the projection log's frame.
void KeptFrame_Capture(uint32_t n);

// How the camera moved from this frame to the picture being made: a
// camera-space position c of the frame goes to D x (c + t) (D row-major,
// t in camera units).
struct CameraMove {
    double d[9];
    double t[3];
};
// Statistics of one picture made from the kept frame.
struct ReprojectStats {
    uint32_t polygonsMoved;   // world polygons projected again
    uint32_t polygonsHidden;  // of those, left out: a corner came to the camera's plane or off the coprocessor's range
};
// How one model of the kept frame (KeptFrame.projections->models) moves in
// the picture: a camera-space sum s of one of its vertices (RT x V + TR <<
// 12, as the log keeps it) goes to a x s + b + p x o, o the vertex's offset
// toward the other frame's pose (pose[3 x record], model units), before the
// camera's move when the model is placed in the world.
struct ModelMove {
    bool moves;
    bool posed;  // o is given (else 0)
    double a[9], b[3], p[9];
};
// Writes the kept frame's vertex list into out (vertexCount entries) with
// the world polygons' corners projected again after `move`, through the
// coprocessor's own perspective step, and the corners of each model that
// models[i] moves (one per model of the kept frame; null: none) at its
// place between. cameraMoves false: the world stands, only the models
// move. Other polygons placed in the camera's own space and untagged
// vertices are copied as they are.
ReprojectStats KeptFrame_Reproject(const CameraMove& move, BatchVertex* out, const ModelMove* models = nullptr,
                                   const double* pose = nullptr, bool cameraMoves = true);

// Statistics of the tagging since the last capture (for the benchmark).
struct KeptFrameTagStats {
    uint32_t polygons;        // polygons the parser built while tagging
    uint32_t tagged;          // of those, found in the log under one set-up
    uint32_t partial;         // not tagged though some corner's word is in the log (no common set-up, a
                              // corner not found, no room): a projected polygon drawn unmoved
    uint32_t sharedCorners;   // corners whose screen word has records of more than one point
    uint32_t setupChoices;    // polygons that more than one set-up would have fitted
};
extern KeptFrameTagStats KeptFrameTags;
extern KeptFrameTagStats KeptFrameLastTags;  // those of the frame last captured
