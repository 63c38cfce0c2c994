// The project's own demo disc: a generated GAME.EXE and the files of a small
// game of our own (maps, models, pictures, sounds, texts) on a raw image that
// the program runs on when the player has no "Duskmoor.bin".
//
// The disc is assembled in a DemoDisc: each area of the game adds what its
// routines read (tables in the executable, archive members, ISO files) in a
// file of its own, tools/lib/demo_<area>.cpp, called in order by
// BuildDemoDiscContent.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/lib/database_writer.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/disc_writer.h"
#include "tools/lib/exe_writer.h"
#include "tools/lib/image_stream_writer.h"

namespace tools {

constexpr int DEMO_ARCHIVE_COUNT = 7;

struct DemoDisc {
    PsxExe exe;
    // The game's seven archives, member by member (an absent member is empty).
    std::array<std::vector<std::vector<uint8_t>>, DEMO_ARCHIVE_COUNT> archives;
    // Files on the disc besides GAME.EXE and SYSTEM.CNF.
    std::vector<IsoFile> files;
    // The blocks of the start-up image stream (archive 5 file 47), uploaded
    // in this order when the game starts: areas append what must be in video
    // memory from the start (fonts, HUD and menu textures).
    std::vector<ImageStreamBlock> startupBlocks;
    // The language image (a TIM chain) of languages 0, 1 and 2.
    std::array<std::vector<uint8_t>, 3> languageImages;
    // The talk [0] and picture [1] archives of languages 1 and 2, which
    // archives 3 and 6 are pointed at when that language is chosen; an empty
    // one is written as a copy of language 0's (archives 3 and 6).
    std::array<std::array<ArchiveMembers, 2>, 2> languageArchives;
    // The game database's sections, filled by the areas that own them and
    // written as archive 5 file 48 once every area has added its content.
    GameDatabaseSections database;

    // Sets archive a's member i, growing the archive with empty members.
    void SetMember(int a, uint32_t i, std::vector<uint8_t> bytes);
};

// The demo's executable before any area adds its tables: entry at the game's
// start routine, the console tables the libraries read placed at their
// addresses.
PsxExe BuildDemoExe();

// Every area's content, in order (tests change it before it is finished).
DemoDisc BuildDemoDiscContent();

// The finishing steps that turn the areas' content into files: the game
// database (archive 5 file 48) from the sections the areas filled, then the
// start-up image stream, the archives and the language files.
void FinishDemoDisc(DemoDisc& disc);

// Every file of a finished disc, or of the demo disc.
std::vector<IsoFile> DemoDiscFiles(const DemoDisc& finished);
std::vector<IsoFile> DemoDiscFiles();

// The whole raw image of the given content (finished here), or of the demo
// disc.
std::vector<uint8_t> BuildDemoDisc(DemoDisc content);
std::vector<uint8_t> BuildDemoDisc();

}  // namespace tools
