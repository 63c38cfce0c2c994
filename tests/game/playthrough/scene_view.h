// Where the rules put a model on the screen, and whether the read-back
// picture shows it there: worked out on the host, in doubles, from the
// camera the scene pass draws with and the demo disc's own models and
// texture page, never from a picture of the program's.
//
// A model is placed as the entity drawer places it (world entities through
// the camera, the weapon in view space), its vertices taken at its
// animation frame by the animation rules, projected with the projection
// distance 200 and the screen centre (160, 120) of a 320 x 240 picture.
// Its silhouette is the union of the polygons the drawers would draw (the
// front faces: corners 0, 1, 2 clockwise on the screen). Inside it, where
// a coloured texture patch of the model lies (grey patches say nothing
// against grey floors), a pixel shows the model when it has the patch's
// hue: seen from the grey axis its colour points the patch's way, about as
// far as a lit texel's does; or, for a model drawn adding itself to the
// scene, when it holds more of the patch's colour than any texel of the
// map's tiles could give.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/game_harness.h"
#include "tools/lib/image_stream_writer.h"
#include "tools/lib/model_pack_writer.h"

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
struct Mat3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// The camera of the last frame drawn: the view position (s32 x, y, z at
// console 0x80194F2C) and the view angles (s16 at 0x80194F3C) that
// UpdateCamera keeps, the view matrix RotX(ax) RotZ(az) RotY(-ay) of them.
struct SceneCamera {
    int32_t x = 0, y = 0, z = 0;
    Mat3 view;
};
SceneCamera CameraOf(const uint8_t* ram);

// A model ready to project: its vertices at the frame, and the transform
// into view space (view = rotation x vertex + translation).
struct PlacedModel {
    const tools::TmdObject* object = nullptr;  // the polygons drawn
    std::vector<Vec3> vertices;
    Mat3 rotation;
    Vec3 translation;
};

// The vertices of a pack's model as the drawers take them: a model number
// below 128 names an animation of an animated pack (object 0 decoded at the
// frame: the key frame the frame falls in, its build streams, blended
// toward its target stream), or object 0 of a pack without animation; 128
// and above the static object (number & 0x7F).
std::vector<Vec3> ModelVertices(const tools::ModelPack& pack, uint32_t model, uint32_t frame);
const tools::TmdObject& ModelObject(const tools::ModelPack& pack, uint32_t model);

// A world entity at `position` with the drawer's angles (the heading already
// turned by the half turn the scene pass adds) and scale (4096 = 1.0).
PlacedModel PlaceEntity(const SceneCamera& camera, const tools::ModelPack& pack, uint32_t model, uint32_t frame,
                        const std::array<int32_t, 3>& position, const std::array<int16_t, 3>& angles,
                        const std::array<int16_t, 3>& scale);
// The weapon: placed in view space by its record's angles (Rx Ry Rz) and
// offset.
PlacedModel PlaceInView(const tools::ModelPack& pack, uint32_t model, uint32_t frame,
                        const std::array<int16_t, 3>& angles, const std::array<int16_t, 3>& offset);

// What the picture shows inside the model's silhouette: the share of its
// pixels (but those on its edge and under the HUD) that show the model's
// colours, their number, and the silhouette's bounding box in picture
// pixels.
struct ModelSeen {
    double share = 0;
    int pixels = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string Describe() const;
};
enum class Blend { Opaque, Adding };
// The model's texture squares are on the models' page (tools/lib/demo_models),
// or on `page` (a picture of the demo's image streams, its texels at the
// polygons' u and v) when one is given. A pixel drawn opaque shows a patch
// when its hue lies within `hueSpread` aside of the patch's (a picture whose
// texels vary, lit, spreads its hues further than a flat patch's).
ModelSeen SeenInPicture(const GameHarness::Picture& picture, const PlacedModel& model, Blend blend,
                        const tools::ImageStreamBlock* page = nullptr, double hueSpread = 0.045);
