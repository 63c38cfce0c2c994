// The game's start-up steps of this area on the generated demo disc: the
// seven archives registered by name, then archive 5 file 47, the start-up
// image stream, loaded into video memory through the disc queue.
#include <string>
#include <vector>

#include "core/call.h"
#include "game/core/archive.h"
#include "game/core/disc_queue.h"
#include "game/core/game_globals.h"
#include "game/core/map_load.h"
#include "platform/gpu/vram.h"
#include "tests/game/core/disc_fixture.h"
#include "tests/game/core/startup_archives.h"
#include "tools/lib/demo_core.h"

namespace {

// The executable data the demo places is the data the program reads.
TEST(DemoCore, PlacesItsDataWhereTheProgramReadsIt) {
    EXPECT_EQ(tools::DEMO_ARCHIVE_NAMES, ARCHIVE_NAMES);
    EXPECT_EQ(tools::DEMO_TALK_FILE_NAMES, TALK_FILE_NAMES);
    EXPECT_EQ(tools::DEMO_LANGUAGE_IMAGE_NAMES, LANGUAGE_IMAGE_NAMES);
    EXPECT_EQ(tools::DEMO_PATH_PREFIX, PATH_PREFIX);
    EXPECT_EQ(tools::DEMO_PATH_SUFFIX, PATH_SUFFIX);
    EXPECT_EQ(tools::DEMO_MSG_ARCHIVE_NOT_FOUND, MSG_ARCHIVE_NOT_FOUND);
    EXPECT_EQ(tools::DEMO_MSG_ARCHIVE_INDEX, MSG_ARCHIVE_INDEX);
    EXPECT_EQ(tools::DEMO_MSG_TALK_NOT_FOUND, MSG_TALK_NOT_FOUND);
    EXPECT_EQ(tools::DEMO_MSG_TALK_FOUND, MSG_TALK_FOUND);
    EXPECT_EQ(tools::DEMO_MSG_LANGUAGE_INDEX, MSG_LANGUAGE_INDEX);
    EXPECT_EQ(tools::DEMO_LOADING_WORDS, LOADING_ANIM_FRAME);
    EXPECT_EQ(uint32_t(tools::DEMO_ARCHIVE_COUNT), ARCHIVE_COUNT);
}

struct StartupTest : DiscFixture {};

TEST_F(StartupTest, TheDemoDiscRegistersItsArchivesAndLoadsTheStartupImages) {
    tools::DemoDisc content = tools::BuildDemoDiscContent();
    tools::FinishDemoDisc(content);
    MakeGameDisc(content);
    std::fill(std::begin(VRAM), std::end(VRAM), 0);
    W8(LOADING_ANIMATION_ENABLED, 1);  // as the life cycle has it during start-up

    StartCapture();
    for (const StartupArchive& s : STARTUP_ARCHIVES) Core_Call(ram, cpu, LoadFileByIndex, {s.archive, s.name});
    Core_Call(ram, cpu, Archive_QueueImageStream, {5, 47, LOAD_BUFFER, 0x80017370});
    Core_Call(ram, cpu, CdQueue_WaitIdle);
    std::string out = EndCapture();

    size_t at = 0;
    for (const StartupArchive& s : STARTUP_ARCHIVES) {
        std::string line = std::string("LoadFileByIndex <") + tools::DEMO_ARCHIVE_FILE_NAMES[s.archive] + ">\n";
        at = out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << out;
    }
    EXPECT_EQ(out.find("[ERROR]"), std::string::npos) << out;
    EXPECT_EQ(out.find("[CD]"), std::string::npos) << out;
    for (uint32_t a = 0; a < ARCHIVE_COUNT; ++a)
        EXPECT_EQ(Archive_MemberCount(a), std::max<size_t>(content.archives[a].size(), tools::DEMO_ARCHIVE_MEMBERS[a]));
    EXPECT_TRUE(CdQueue_IsIdle(ram));

    // Every block of the start-up stream is in video memory.
    ASSERT_FALSE(content.startupBlocks.empty());
    for (const auto& b : content.startupBlocks) {
        std::vector<uint16_t> got;
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) got.push_back(VRAM[size_t(b.y + y) * VRAM_WIDTH + size_t(b.x + x)]);
        EXPECT_EQ(got, b.pixels) << "block at " << b.x << "," << b.y;
    }
    // The loading animation ran over the synchronous reads (four frames
    // each) and drew its icon from those frames.
    EXPECT_GE(R32(LOADING_ANIM_FRAME), 4u * 7);
}

// The game's own start-up step: each archive goes into its entry under the
// name the executable holds for it, the names standing in the order of
// registration (0, 3, 4, 5, 2, 1, 6). An archive registered under another
// one's name would read the maps from the sound archive's sectors.
TEST_F(StartupTest, LoadStartupDataRegistersEachArchiveUnderItsOwnName) {
    tools::DemoDisc content = tools::BuildDemoDiscContent();
    tools::FinishDemoDisc(content);
    MakeGameDisc(content);
    // The names are where the start-up reads them.
    for (const StartupArchive& s : STARTUP_ARCHIVES)
        EXPECT_EQ(ReadString(s.name), tools::DEMO_ARCHIVE_FILE_NAMES[s.archive]) << "archive " << s.archive;

    StartCapture();
    Call(LoadStartupData);
    std::string out = EndCapture();
    // The new-game player: its weapon model buffer and the six option
    // bytes 0x8019B58B-0x8019B590 on.
    EXPECT_EQ(R32(0x8019B548), 0x80079644u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(R8(0x8019B58B + i), 1) << i;
    size_t at = 0;
    for (const StartupArchive& s : STARTUP_ARCHIVES) {
        std::string line = std::string("LoadFileByIndex <") + tools::DEMO_ARCHIVE_FILE_NAMES[s.archive] + ">\n";
        at = out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << out;
    }
    for (uint32_t a = 0; a < ARCHIVE_COUNT; ++a) {
        SCOPED_TRACE(a);
        const tools::IsoEntry& file = iso.entries.at(std::string(tools::DEMO_FOLDER) + "/" + tools::DEMO_ARCHIVE_FILE_NAMES[a]);
        PutPosition(0x80180000, file.lba);
        EXPECT_EQ(ReadBytes(ArchiveEntry(a) + ARCHIVE_POSITION, 3), ReadBytes(0x80180000, 3));
        EXPECT_EQ(R32(ArchiveEntry(a) + ARCHIVE_BYTES), file.size);
    }
}

}  // namespace
