// Smooth motion: pictures at the display's refresh rate between the game's
// own frames, which it paces at 20 a second as the console did.
//
// Each game frame's picture is shown one game frame late (at the next game
// frame's end), and while the game computes and paces the next frame, the
// pictures between are the last frame's primitives drawn again with its
// 3D corners projected for a camera part of the way from the previous game
// frame's camera to this one's: the rotation by the shorter arc, the
// position along the line. Only the presentation changes: the game, its
// RAM, its pace, video memory and the picture the frame end copies back
// are what they are with smooth motion off.
//
// No pictures between when either frame of the pair was not an ordinary
// game frame (a menu, a still screen, a fade, a frame that does not clear
// its background), across a map change, or when the camera jumped (a cut).
#pragma once
#include <cstdint>

// The game's RAM that tells the presentation what a frame is: its camera
// (the view matrix, a GeoMatrix, and the eye position, three s32), the tint
// byte of its fades (255: none), and the map-loading block (s16 at +0, 1
// while a map changes; the current map's byte at +4).
constexpr uint32_t SMOOTH_CAMERA_MATRIX = 0x80194ECC;
constexpr uint32_t SMOOTH_CAMERA_POSITION = 0x80194F2C;
constexpr uint32_t SMOOTH_TINT_MODE = 0x80194DF9;
constexpr uint32_t SMOOTH_MAP_LOAD_BLOCK = 0x801779D4;

// A cut: the camera moved farther than this in one game frame (a quarter
// tile more than the player's run covers), or turned by more than this
// (a quarter turn, in radians).
constexpr double SMOOTH_CUT_DISTANCE = 1536.0;
constexpr double SMOOTH_CUT_ANGLE = 1.5707963267948966;

// On or off (the setting); off, every frame is presented as it is drawn.
void ZerI_Smooth_SetEnabled(bool on);
bool ZerI_Smooth_Enabled();

// The refresh rate the pictures between follow: the display's (60 when it
// does not say), or a rate of the caller's (tests); 0 goes back to the
// display's.
void ZerI_Smooth_SetRefreshRate(double hz);
double ZerI_Smooth_RefreshRate();
// The game's own pictures a second (one frame per 50 ms at most).
constexpr double SMOOTH_GAME_RATE = 20.0;
// A picture between is expected to take this much more than the last ones
// took: the rate is lowered before pictures start to run late.
constexpr double SMOOTH_COST_MARGIN = 1.25;

// The pacing's sleep of the game's vertical-blank wait: sleeps `ms` as
// delay would (the same milliseconds in total, against the same clock), and
// draws the pictures between at the refresh instants inside it. startNs is
// the end of the previous frame's pacing (when the last game picture went
// up), on the clock `now` reads.
void ZerI_Smooth_Sleep(uint64_t startNs, uint32_t ms, uint64_t (*now)(), void (*delay)(uint32_t));

// Counters since the start, for the tests and the benchmark.
struct ZerI_SmoothCounters {
    uint64_t presents;       // every picture put on the window
    uint64_t between;        // of those, pictures between game frames
    uint64_t late;           // game pictures shown one frame late
    uint64_t pairs;          // pairs of ordinary frames the pictures between could follow
    uint64_t cuts;           // pairs refused for a camera jump, a map change or a changed window
    uint64_t hiddenPolygons; // polygons pictures between left out
    // The models of the kept frames of those pairs:
    uint64_t modelsMoved;    // drawn between their places in the two frames
    uint64_t modelsNew;      // drawn as the kept frame drew them: not in the frame before, its slot changed hands, or its record was renewed
    uint64_t modelsCut;      // drawn as the kept frame drew them: moved farther than a cut in one frame
    // Where the refresh instants of the pacing sleeps went (for the
    // benchmark):
    uint64_t sleeps;         // sleeps of the game's pacing
    uint64_t slots;          // instants inside those that had a pair to draw for
    uint64_t skipped;        // of those, not drawn: the picture could not go up in time
    uint64_t slowed;         // sleeps whose rate was lowered to what the machine draws
    uint64_t unpaired;       // sleeps without a pair
    uint64_t stills;         // pairs whose camera stood still
    uint64_t drawNs;         // time pictures between took to draw and put up (the pacing's clock)
    uint64_t sleptNs;        // the sleeps' length
};
extern ZerI_SmoothCounters SmoothCounters;

// A test's look at each picture just before it goes up (the window's back
// buffer holds it then): a game frame shown as it is drawn, a game frame
// shown one frame late, or a picture between with the vertex list it drew
// (the kept frame's layout, BatchVertex records) and alpha of its camera (0
// the previous game frame's, 1 the kept one's). Null: none.
enum ZerI_SmoothPictureKind : int { SMOOTH_PICTURE_AT_ONCE, SMOOTH_PICTURE_LATE, SMOOTH_PICTURE_BETWEEN };
using ZerI_SmoothPictureFn = void (*)(int kind, const void* vertices, uint32_t count, double alpha);
extern ZerI_SmoothPictureFn SmoothPictureHook;

// The game's draw routines name each model they project under a set-up of
// their own (an enemy, object, effect, decoration, HUD model, the weapon):
// the routine's console address, the record drawn, its model pack slot,
// the model of the pack and the animation frame. Kept on the host, only
// while a frame is recorded; the pictures between move a model that both
// frames drew from its place in one to its place in the other.
void ZerI_Smooth_BeginModel(uint32_t drawer, uint32_t record, uint32_t slot, uint32_t model, uint32_t frame);
void ZerI_Smooth_EndModel();
// A record the draw routines name that the game has given to a new thing
// (a pool slot to the effect just spawned into it): the model drawn from
// it next is not the one drawn from it before, even in the very next frame
// (a spark that died and a new one taking its slot in one frame), and is
// drawn as its frame drew it. Kept on the host beside the game.
void ZerI_Smooth_RecordRenewed(uint32_t record);
// The two as one scope: from the model's set-up to the drawer's return.
struct ZerI_SmoothModelNote {
    ZerI_SmoothModelNote(uint32_t drawer, uint32_t record, uint32_t slot, uint32_t model, uint32_t frame) {
        ZerI_Smooth_BeginModel(drawer, record, slot, model, frame);
    }
    ~ZerI_SmoothModelNote() { ZerI_Smooth_EndModel(); }
    ZerI_SmoothModelNote(const ZerI_SmoothModelNote&) = delete;
    ZerI_SmoothModelNote& operator=(const ZerI_SmoothModelNote&) = delete;
};

// What the last frame end's pair made of model i of the kept frame
// (KeptFrame.projections->models[i]): moved between its two places, the
// same in both frames, or drawn as the kept frame drew it (new, or cut); -1
// when that frame end made no pair with models.
enum ZerI_SmoothModelState : int { SMOOTH_MODEL_NEW, SMOOTH_MODEL_STILL, SMOOTH_MODEL_MOVED, SMOOTH_MODEL_CUT };
int ZerI_Smooth_ModelState(uint32_t model);

// The renderer's frame code calls these.
void GR_Smooth_FrameBegun();      // a frame opened (after its clears)
void GR_Smooth_WindowTouched();   // something drew into the window outside the batches
// The frame end's swap: presents the frame, or the one before it and keeps
// this one for the next frame end.
void GR_Smooth_Present();
// The VRAM mirrors the kept frame samples: an upload must not overwrite
// them. Returns how many names it wrote into names (at most max).
int GR_Smooth_PinnedTextures(uint32_t* names, int max);
// Deletes the presentation's GL objects and stops keeping frames.
void GR_Smooth_Finalise();
