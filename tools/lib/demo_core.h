// The demo disc's game-core content: GAME.EXE's archive, talk-file and
// language names with the path prefix and suffix and the lookup messages,
// the console ISO lookup's data, the loading animation's start values, the
// seven archives with their member counts, the talk and language files, and
// archive 5 file 47, the start-up image stream (the loading icons; other
// areas append their blocks to DemoDisc::startupBlocks).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/demo_disc.h"

namespace tools {

// GAME.EXE data (the program reads them at these addresses).
// The archive names, 12 bytes each, in the order the game's start-up
// registers the archives: the k-th name is archive
// DEMO_ARCHIVE_REGISTRATION_ORDER[k]'s.
constexpr uint32_t DEMO_ARCHIVE_NAMES = 0x80011000;
constexpr std::array<uint32_t, 7> DEMO_ARCHIVE_REGISTRATION_ORDER = {0, 3, 4, 5, 2, 1, 6};
constexpr uint32_t DEMO_MSG_ARCHIVE_NOT_FOUND = 0x80011074;
constexpr uint32_t DEMO_MSG_ARCHIVE_INDEX = 0x80011098;
constexpr uint32_t DEMO_TALK_FILE_NAMES = 0x800110B0;    // 6 x 20 bytes
constexpr uint32_t DEMO_MSG_TALK_NOT_FOUND = 0x80011128;
constexpr uint32_t DEMO_MSG_TALK_FOUND = 0x80011144;
constexpr uint32_t DEMO_LANGUAGE_IMAGE_NAMES = 0x8001115C;  // 3 x 10 bytes
constexpr uint32_t DEMO_MSG_LANGUAGE_INDEX = 0x8001117C;
constexpr uint32_t DEMO_PATH_PREFIX = 0x80076318;
constexpr uint32_t DEMO_PATH_SUFFIX = 0x80076320;
constexpr uint32_t DEMO_LOADING_WORDS = 0x80076308;      // frame, phase, x, y
// The console ISO lookup's data: the standard identifier, the names of a
// directory's first two records, the message level, and the volume counter
// against the word that says which volume the directory table was built for
// (they differ, so the first lookup reads the path table).
constexpr uint32_t DEMO_ISO_IDENTIFIER = 0x800130B0;
constexpr uint32_t DEMO_ISO_NAME_SELF = 0x800131A0;
constexpr uint32_t DEMO_ISO_NAME_PARENT = 0x800131A4;
constexpr uint32_t DEMO_CD_MESSAGE_LEVEL = 0x8006F484;
constexpr uint32_t DEMO_CD_VOLUME_COUNTER = 0x8006F490;
constexpr uint32_t DEMO_CD_TABLE_VOLUME = 0x8006F7B8;

// The demo's folder of game files and their names.
constexpr const char* DEMO_FOLDER = "DM";
extern const std::array<const char*, DEMO_ARCHIVE_COUNT> DEMO_ARCHIVE_FILE_NAMES;
extern const std::array<const char*, 6> DEMO_TALK_FILE_NAMES_TEXT;
extern const std::array<const char*, 3> DEMO_LANGUAGE_IMAGE_NAMES_TEXT;
// The members each archive has at least (members no area fills are empty).
constexpr std::array<uint32_t, DEMO_ARCHIVE_COUNT> DEMO_ARCHIVE_MEMBERS = {448, 2, 2, 1, 322, 50, 1};
constexpr uint32_t DEMO_STARTUP_STREAM_ARCHIVE = 5;
constexpr uint32_t DEMO_STARTUP_STREAM_FILE = 47;

// The loading animation's icon frames: 64 x 256 pixels at (960, 256).
ImageStreamBlock DemoLoadingIcons();

void DemoAddCore(DemoDisc& disc);

// The last step of the assembly, after every area: writes file 47 from
// DemoDisc::startupBlocks, then every archive, talk file and language image
// as a file of the disc's folder.
void DemoFinishCore(DemoDisc& disc);

}  // namespace tools
