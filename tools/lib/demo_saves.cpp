#include "tools/lib/demo_saves.h"

#include "tools/lib/save_writer.h"

namespace tools {

void DemoAddSaves(DemoDisc& disc) {
    // The 12 characters of the game code, read without a terminator.
    disc.exe.Place(0x8006E0A8, SAVE_GAME_CODE_TEXT, 12);
    std::vector<uint8_t> title = SaveTitleTemplate();
    disc.exe.Place(0x8006E0B8, title.data(), title.size());
    // Palettes of slots 1-9 at +32 x slot (the slot 0 place lies inside the
    // template and is never used).
    for (int slot = 1; slot <= 9; ++slot) {
        std::array<uint16_t, 16> palette = SaveIconPalette(slot);
        for (size_t i = 0; i < palette.size(); ++i)
            disc.exe.PlaceHalf(0x8006E0D8 + 32 * uint32_t(slot) + 2 * uint32_t(i), palette[i]);
    }
    // The byte read after a name's slot digit: the digit stands alone.
    const uint8_t zero = 0;
    disc.exe.Place(0x80076341, &zero, 1);
}

}  // namespace tools
