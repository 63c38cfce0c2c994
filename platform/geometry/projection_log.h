// What the geometry coprocessor projected in one frame, kept on the host
// beside the game (never in console RAM): for every vertex RTPS / RTPT put
// on the screen, its position in the camera's space before the divide, the
// screen word it gave and the projection set-up it was made under. The
// presentation draws pictures between two game frames from it: it finds a
// polygon's vertices by their screen words and projects them again with the
// camera moved part of the way (platform/render/smooth_motion.h).
//
// A screen word reaches the GPU through console RAM (the vertex caches, the
// packets); the log finds it again by its value within the frame, so the
// RAM accessors carry nothing. Two vertices of a frame can give the same
// word: each word keeps the chain of all its records, and the packet
// parser picks the one made under the set-up every corner of the polygon
// shares.
//
// While ProjectionLogRecording is clear the coprocessor records nothing and
// pays one test per RTPS / RTPT.
#pragma once
#include <cstdint>

constexpr uint32_t PROJECTION_LOG_RECORDS = 32768;
constexpr uint32_t PROJECTION_LOG_SETUPS = 8192;
// Camera transforms of positions a frame may note (RotateTranslate under
// the camera's matrix): one per map cell layer and entity drawn.
constexpr uint32_t PROJECTION_LOG_TRANSFORMS = 8192;
// Models a frame may note (every enemy, object, effect, decoration, HUD
// model and the weapon drawn, with room to spare).
constexpr uint32_t PROJECTION_LOG_MODELS = 1024;

// Which model a draw routine projects under a set-up of its own, as the
// routine's arguments name it: the routine (its console address), the
// record drawn (the address of its owner word, or of its position when it
// has none: the enemy's, object's, effect's or decoration's slot, the
// weapon's record, the HUD model's record) and the model pack slot. A slot
// given to another kind of thing names another pack.
struct ProjectionModelId {
    uint32_t drawer;
    uint32_t record;
    uint32_t slot;
    bool operator==(const ProjectionModelId&) const = default;
};

// One model drawn in the frame: its identity, the model of its pack it drew
// (an animation, whose frame gives the pose, or a static object), the
// rotation (RT, 4.12) and translation (TR) of its set-up, and the records of
// its vertex pass, in the order of the model's vertices.
struct ProjectionModel {
    ProjectionModelId id;
    // How often its record was given to a new thing (an effect spawned into
    // the pool slot): a model of another renewal is another thing.
    uint32_t renewal;
    uint32_t model, frame;
    int32_t rt[9];
    int32_t tr[3];
    uint32_t firstRecord, recordCount;
    uint8_t world;   // its set-up places it in the world through the camera
    uint8_t placed;  // a set-up was made for it (it projected a vertex)
};

// The registers a projection's screen position depends on, besides the
// vertex: once per change of RT, TR, H, OFX, OFY or the widescreen divisor.
struct ProjectionSetup {
    int32_t ofx, ofy;  // OFX, OFY (16.16)
    uint32_t h, hx;    // H, and the divisor of x (H unless widescreen narrows it)
    uint8_t lm;        // the command's lm bit (IR floor 0)
    // 1 when TR is the camera's transform of a position (the game placed
    // the model in the world through the camera), 0 for a model placed in
    // the camera's own space (the weapon) or by a matrix of its own.
    uint8_t world;
    uint32_t model;  // the model it projects (index into the frame's models + 1), 0 none
};

struct ProjectionRecord {
    int64_t sum[3];    // RT x V + (TR << 12): the camera-space position x 4096
    uint32_t sxy;      // the screen word (SXY) the projection gave
    uint32_t setup;    // index into the frame's set-ups
    uint32_t next;     // the next record of the same screen word (index + 1), 0 = none
};

// One frame's log.
struct ProjectionFrame {
    ProjectionRecord records[PROJECTION_LOG_RECORDS];
    uint32_t recordCount;
    ProjectionSetup setups[PROJECTION_LOG_SETUPS];
    uint32_t setupCount;
    ProjectionModel models[PROJECTION_LOG_MODELS];
    uint32_t modelCount;
    // Something did not fit (records, set-ups or transforms): the frame's
    // polygons cannot all be found again.
    bool overflow;
};

// Set while the presentation keeps frames (the smooth-motion setting).
extern bool ProjectionLogRecording;

// Turns recording on or off; either way the frame being recorded starts
// empty. `cameraMatrix` is the host address of the game's camera rotation
// (a GeoMatrix of console RAM: nine s16, a pad, three s32 of translation):
// a RotateTranslate under exactly that rotation and translation is the
// camera's transform of a position. Null: no set-up counts as the world's.
void ProjectionLog_SetRecording(bool on, const uint8_t* cameraMatrix);

// The frame being recorded, the one the last ProjectionLog_NextFrame
// closed, and the one closed before that.
ProjectionFrame& ProjectionLog_Current();
const ProjectionFrame& ProjectionLog_Closed();
const ProjectionFrame& ProjectionLog_ClosedBefore();
// Closes the frame being recorded (it becomes ProjectionLog_Closed) and
// starts the next one empty.
void ProjectionLog_NextFrame();
// Empties the frame being recorded.
void ProjectionLog_ClearCurrent();

// A draw routine's model: the set-ups made until ProjectionLog_EndModel
// under one rotation and translation belong to it. Nothing while not
// recording.
void ProjectionLog_BeginModel(const ProjectionModelId& id, uint32_t renewal, uint32_t model, uint32_t frame);
void ProjectionLog_EndModel();

// The first record of the frame being recorded with screen word sxy (index
// + 1; 0 when none); ProjectionRecord::next leads to the others.
uint32_t ProjectionLog_Find(uint32_t sxy);

// The coprocessor's hooks (platform/geometry/gte.cpp), only while recording.
// The set-up of an RTPS / RTPT about to run on the 64-word file r (index
// into the current frame's set-ups, or UINT32_MAX when the frame is full).
uint32_t ProjectionLog_Setup(const uint32_t* r, uint32_t hx, uint8_t lm);
// One projected vertex.
void ProjectionLog_Add(uint32_t setup, int64_t s1, int64_t s2, int64_t s3, uint32_t sxy);
// An MVMVA that has just run on r.
void ProjectionLog_NoteMvmva(const uint32_t* r, uint32_t command);

// Statistics of the frame being recorded (for the benchmark's figures).
struct ProjectionLogStats {
    uint32_t records;        // vertices projected
    uint32_t words;          // distinct screen words among them
    uint32_t sharedWords;    // words that records of points more than two units apart gave
    uint32_t transforms;     // camera transforms noted
};
ProjectionLogStats ProjectionLog_CurrentStats();
