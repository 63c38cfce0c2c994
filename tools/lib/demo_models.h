// The demo disc's models: the HUD's packs (model file 1), the decorations
// and the animated orb (model file 2), both game-database sections; map 0's
// decorations; and the packs the scene pass and the map entry load from
// archive 0 (an enemy, an object, the map entry's object). All textured from
// one 64 x 64 direct-colour page that the start-up image stream uploads.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/lib/demo_disc.h"
#include "tools/lib/image_stream_writer.h"
#include "tools/lib/map_contents_writer.h"
#include "tools/lib/model_pack_writer.h"

namespace tools {

// The models' texture page: 64 x 64 texels of 15-bit colour at VRAM
// (704, 0), page 11. Patches of 16 x 16 texels in rows 0-47, the digit
// glyphs (6 x 16 each, digit d from u = 6d) in rows 48-63.
constexpr int DEMO_MODEL_TEXTURE_X = 704, DEMO_MODEL_TEXTURE_Y = 0, DEMO_MODEL_TEXTURE_SIZE = 64;
constexpr uint16_t DEMO_MODEL_TPAGE = 11 | (2 << 7);
ImageStreamBlock DemoModelTexture();

// Model file 1, registered from slot 0: 0 the compass needle, 1 and 2 the
// frames round the HP and MP numbers, 3-12 the digits 0-9, 13 the gauge bar
// (4096 units long: the HUD's x scale of 0..204 / 4096 makes 0..204 pixels).
// HUD models are drawn in view space without perspective: units are screen
// pixels.
constexpr uint32_t DEMO_HUD_PACKS = 14;
constexpr uint32_t DEMO_HUD_COMPASS = 0, DEMO_HUD_FRAME_HP = 1, DEMO_HUD_FRAME_MP = 2, DEMO_HUD_DIGIT_0 = 3,
                   DEMO_HUD_BAR = 13;
std::vector<std::vector<uint8_t>> DemoHudPacks();
std::vector<uint8_t> DemoModelFile1();

// Model file 2, registered from slot 40: the decorations' packs (drawn from
// slot id + 40: id 0 a crystal, id 1 a brazier, two phases each as TMD
// objects 0 and 1) and, in slot 42, the animated orb (effects' model 2).
constexpr uint32_t DEMO_DECORATION_CRYSTAL = 0, DEMO_DECORATION_BRAZIER = 1;
constexpr uint32_t DEMO_ORB_SLOT = 42;
ModelPack DemoCrystalPack();
ModelPack DemoBrazierPack();
ModelPack DemoOrbPack();  // animation 0: a pulse of two 12-frame key frames
std::vector<std::vector<uint8_t>> DemoModelFile2Packs();  // its records, decorations first
std::vector<uint8_t> DemoModelFile2();

// For the other areas' models on the same page: a patch's texture square
// (u, v, width - 1, height - 1) and three of the patches' colours.
struct DemoUv {
    uint8_t u, v, w, h;
};
constexpr int DEMO_PATCH_CRYSTAL = 3, DEMO_PATCH_FLAME = 6, DEMO_PATCH_RUNE = 11, DEMO_PATCH_WOOD = 9;
DemoUv DemoPatchUv(int patch);

// Map 0's decorations (the contents file's fourth section): the crystal and
// the brazier in the hall round the start cell, on the upper layer, two
// phases of eight frames.
std::array<DecorationRecord, MAP_DECORATION_COUNT> DemoMap0Decorations();

// Archive 0: file 1 the model of enemy model 1 (slot 129; animation 0 idle,
// the head lifted 80 at frame 2048; 1 attack, the upper body 350 forward at
// frame 2048), file 129 object type 1's crate (slot 257), file 257 object type
// 129's waystone (slot 385), which the map entry asks for.
constexpr uint32_t DEMO_ENEMY_PACK_FILE = 1, DEMO_CRATE_PACK_FILE = 129, DEMO_WAYSTONE_PACK_FILE = 257;
// The golem's model has its origin at the golem's hit centre, 600 above its
// feet, where the scene pass draws an enemy whose type gives it a hit centre
// (tools/lib/demo_enemies): its feet stand at y 600 of the model.
constexpr int16_t DEMO_GOLEM_FEET_Y = 600;
// Its height and its shoulders' (the top of the moss body, the bottom of
// the stone head) above its feet: a head above a player's eye.
constexpr int16_t DEMO_GOLEM_HEIGHT = 2100, DEMO_GOLEM_SHOULDERS = 1500;
ModelPack DemoEnemyPack();
ModelPack DemoCratePack();
ModelPack DemoWaystonePack();

// Map objects' packs (archive 0 file 128 + the object's type id, pack slot
// 256 + type id), placed by tools/lib/demo_objects: a coin standing on its
// edge; a key; a door leaf across its cell (along x, or along z for a
// doorway in a wall that runs north-south) swinging open on its hinge over
// its animation time (animation 0); a lever on a post, its handle down at
// animation time 0 and up at 4095 (animation 0); a save point's orb on a
// pedestal; a healing spot and a teleport pad on the floor.
constexpr int16_t DEMO_DOOR_HALF_WIDTH = 1000, DEMO_DOOR_HEIGHT = 3200;
ModelPack DemoCoinPack();
ModelPack DemoKeyPack();
ModelPack DemoDoorPack(bool alongZ);
ModelPack DemoLeverPack();
ModelPack DemoSavePointPack();
ModelPack DemoHealingSpotPack();
ModelPack DemoTeleportPadPack();

// A first-person blade for a weapon placed in view space at `viewOffset`
// and turned by `viewPitch` (the weapon record's +52..+56 and +60): a blue
// blade on a wooden grip and guard, whose animations 0 and 1 (the swing and
// the special move, over the swing frame's 4096) sweep it from the view's
// upper right through its middle at frame 1024 to its lower left.
ModelPack DemoBladePack(const std::array<int16_t, 3>& viewOffset, int16_t viewPitch);

// The area's content: the two model files into the database, the texture
// into the start-up image stream, the archive 0 packs.
void DemoAddModels(DemoDisc& disc);

}  // namespace tools
