/*
 * Supplies the base of the demo disc: the strings and words the program reads from its executable,
 * the archive files, the loading icons and the language images. DemoAddCore fills in the
 * executable and gives the archives their member slots; DemoFinishCore then turns the gathered
 * contents into disc files. Start-up blocks and archive members must be in the DemoDisc before
 * DemoFinishCore runs, because it serialises them as they stand.
 */
#include "tools/lib/demo_core.h"

#include <cmath>
#include <stdexcept>

#include "tools/lib/tim_writer.h"

namespace tools {

// Indexed by archive number, which differs from the order in which the executable lists the names.
const std::array<const char*, DEMO_ARCHIVE_COUNT> DEMO_ARCHIVE_FILE_NAMES = {
    "MODELS.BIN", "TILES.BIN", "IMAGES.BIN", "TALK0.BIN", "SOUND.BIN", "MAPS.BIN", "PICT0.BIN"};
// Language 0's pair are archives 3 and 6 themselves.
const std::array<const char*, 6> DEMO_TALK_FILE_NAMES_TEXT = {"TALK0.BIN", "PICT0.BIN", "TALK1.BIN",
                                                              "PICT1.BIN", "TALK2.BIN", "PICT2.BIN"};
const std::array<const char*, 3> DEMO_LANGUAGE_IMAGE_NAMES_TEXT = {"LANG0.TIM", "LANG1.TIM", "LANG2.TIM"};

namespace {

// A string in a field of the executable's data, its zero byte included.
void PlaceField(PsxExe& exe, uint32_t address, const std::string& s, size_t room) {
    // The zero byte counts towards the room: "LANG0.TIM" exactly fills its field of 10.
    if (s.size() + 1 > room) throw std::length_error("demo: '" + s + "' does not fit its field");
    exe.PlaceString(address, s);
}

// Five bits each, red lowest. Nothing is masked, so a value above 31 would spill into the next
// colour.
uint16_t Colour(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

// One 32 x 32 frame of the icon: a lantern's glow, a disc whose lit part
// waxes with the frame number, on a transparent ground.
void DrawIconFrame(ImageStreamBlock& b, int cellX, int cellY, int frame) {
    // The shadow's centre slides from 24 pixels left of the disc at frame 0, through the middle at
    // frame 8, where only a rim is lit, to 21 pixels right at frame 15.
    const double shadow = (frame - 8) * 3.0;
    for (int v = 0; v < 32; ++v) {
        for (int u = 0; u < 32; ++u) {
            double dx = u - 15.5, dy = v - 15.5;
            double r = std::sqrt(dx * dx + dy * dy);
            double rs = std::sqrt((dx - shadow) * (dx - shadow) + dy * dy);
            uint16_t p = 0;
            // Lit means inside the disc of radius 13 but outside the shadow of radius 11; the
            // outer edge is drawn darker. Pixels beyond the disc keep 0, the transparent value.
            if (r < 13.0 && rs >= 11.0) p = r > 11.5 ? Colour(20, 14, 4) : Colour(31, 27, 12 + frame % 4);
            else if (r < 13.0) p = Colour(6, 5, 9);
            b.pixels[size_t(cellY * 32 + v) * b.w + size_t(cellX * 32 + u)] = p;
        }
    }
}

std::vector<uint8_t> LanguageImage(int language) {
    TimImage t = MakeTim16(992, 0, 32, 16);
    // Red follows the column, green the row, and blue is 0, 8 or 16 by language, so the three
    // images can be told apart. The top bit keeps black from being 0.
    for (size_t i = 0; i < t.pixels.size(); ++i)
        t.pixels[i] = uint16_t(Colour(int(i % 32), int((i / 32) * 2 % 32), 8 * language) | 0x8000);
    return BuildTimChain({t});
}

}  // namespace

ImageStreamBlock DemoLoadingIcons() {
    ImageStreamBlock b{960, 256, 64, 256, {}};
    b.pixels.assign(size_t(b.w) * b.h, 0);
    // The sixteen frames fill the 64 x 256 block two to a row: frame 5 goes to column 1, row 2.
    for (int cell = 0; cell < 16; ++cell) DrawIconFrame(b, cell % 2, cell / 2, cell);
    return b;
}

void DemoAddCore(DemoDisc& disc) {
    PsxExe& exe = disc.exe;
    // Field k holds the name of the k-th archive registered, looked up by its number.
    for (uint32_t k = 0; k < DEMO_ARCHIVE_REGISTRATION_ORDER.size(); ++k)
        PlaceField(exe, DEMO_ARCHIVE_NAMES + 12 * k, DEMO_ARCHIVE_FILE_NAMES[DEMO_ARCHIVE_REGISTRATION_ORDER[k]], 12);
    for (uint32_t i = 0; i < 6; ++i) PlaceField(exe, DEMO_TALK_FILE_NAMES + 20 * i, DEMO_TALK_FILE_NAMES_TEXT[i], 20);
    for (uint32_t i = 0; i < 3; ++i)
        PlaceField(exe, DEMO_LANGUAGE_IMAGE_NAMES + 10 * i, DEMO_LANGUAGE_IMAGE_NAMES_TEXT[i], 10);
    // Two backslashes and the zero byte leave room for a folder name of two characters at most.
    PlaceField(exe, DEMO_PATH_PREFIX, std::string("\\") + DEMO_FOLDER + "\\", 5);
    PlaceField(exe, DEMO_PATH_SUFFIX, ";1", 8);
    PlaceField(exe, DEMO_MSG_ARCHIVE_NOT_FOUND, "%s not found, looking again (%d)", 36);
    PlaceField(exe, DEMO_MSG_ARCHIVE_INDEX, "index of %d bytes", 24);
    PlaceField(exe, DEMO_MSG_TALK_NOT_FOUND, "%s not found, again", 28);
    PlaceField(exe, DEMO_MSG_TALK_FOUND, "%s found", 24);
    PlaceField(exe, DEMO_MSG_LANGUAGE_INDEX, "language index %d bytes", 24);

    PlaceField(exe, DEMO_ISO_IDENTIFIER, "CD001", 6);
    PlaceField(exe, DEMO_ISO_NAME_SELF, ".", 2);
    PlaceField(exe, DEMO_ISO_NAME_PARENT, "..", 3);
    exe.PlaceWord(DEMO_CD_MESSAGE_LEVEL, 1);
    exe.PlaceWord(DEMO_CD_VOLUME_COUNTER, 1);
    exe.PlaceWord(DEMO_CD_TABLE_VOLUME, 0);

    // The loading icon starts at (100, 200) of the 320 x 240 screen.
    const uint32_t loading[4] = {0, 0, 100, 200};
    for (uint32_t i = 0; i < 4; ++i) exe.PlaceWord(DEMO_LOADING_WORDS + 4 * i, loading[i]);

    for (int a = 0; a < DEMO_ARCHIVE_COUNT; ++a) {
        auto& members = disc.archives[size_t(a)];
        // Only ever grows the list, so members already set are kept and the added ones are empty.
        if (members.size() < DEMO_ARCHIVE_MEMBERS[size_t(a)]) members.resize(DEMO_ARCHIVE_MEMBERS[size_t(a)]);
    }
    disc.startupBlocks.push_back(DemoLoadingIcons());
    for (int l = 0; l < 3; ++l) disc.languageImages[size_t(l)] = LanguageImage(l);
}

void DemoFinishCore(DemoDisc& disc) {
    // Must come before the archives are built below, or the stream would be absent from its
    // archive's file.
    disc.SetMember(int(DEMO_STARTUP_STREAM_ARCHIVE), DEMO_STARTUP_STREAM_FILE, BuildImageStream(disc.startupBlocks));
    const std::string folder = std::string(DEMO_FOLDER) + "/";
    for (int a = 0; a < DEMO_ARCHIVE_COUNT; ++a)
        disc.files.push_back(IsoFile{folder + DEMO_ARCHIVE_FILE_NAMES[size_t(a)], BuildArchive(disc.archives[size_t(a)]), 0});
    // Starts at 1 because language 0 uses archives 3 and 6, already written by the loop above.
    for (int l = 1; l <= 2; ++l) {
        for (int k = 0; k < 2; ++k) {
            const ArchiveMembers& own = disc.languageArchives[size_t(l - 1)][size_t(k)];
            const ArchiveMembers& base = disc.archives[k == 0 ? 3 : 6];
            // Names go in pairs by language: language 2 with k = 1 picks entry 5, PICT2.BIN. A
            // language without members of its own gets a copy of language 0's archive under its
            // own file name.
            disc.files.push_back(IsoFile{folder + DEMO_TALK_FILE_NAMES_TEXT[size_t(2 * l + k)],
                                         BuildArchive(own.empty() ? base : own), 0});
        }
    }
    for (int l = 0; l < 3; ++l)
        disc.files.push_back(IsoFile{folder + DEMO_LANGUAGE_IMAGE_NAMES_TEXT[size_t(l)], disc.languageImages[size_t(l)], 0});
}

}  // namespace tools
