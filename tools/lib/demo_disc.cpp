#include "tools/lib/demo_disc.h"

#include "tools/lib/demo_core.h"
#include "tools/lib/demo_effects.h"
#include "tools/lib/demo_enemies.h"
#include "tools/lib/demo_hud.h"
#include "tools/lib/demo_items.h"
#include "tools/lib/demo_menus.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_models.h"
#include "tools/lib/demo_objects.h"
#include "tools/lib/demo_player.h"
#include "tools/lib/demo_render.h"
#include "tools/lib/demo_saves.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/demo_talk.h"
#include "tools/lib/math_tables.h"

namespace tools {

void DemoDisc::SetMember(int a, uint32_t i, std::vector<uint8_t> bytes) {
    auto& members = archives.at(size_t(a));
    if (members.size() <= i) members.resize(size_t(i) + 1);
    members[i] = std::move(bytes);
}

PsxExe BuildDemoExe() {
    PsxExe exe;
    exe.pc = 0x8004C254;
    exe.gp = 0x800762C0;
    exe.loadAddress = 0x80010000;
    // The text covers the executable's whole code and data range, as the
    // game's does; the BSS follows it.
    exe.ReserveTo(0x80078000);
    exe.bssStart = 0x80078000;
    exe.bssSize = 0x00028000;
    exe.stackBase = 0x801FFF00;
    exe.stackSize = 0;
    // The fixed-point tables the geometry library and the game's math read
    // from the executable's data.
    PlaceMathTables(exe);
    // The GPU library's routine table (queue add at +8, the ordering-table
    // walk at +24, the reset at +52) and the end link its reverse tables
    // close with.
    constexpr uint32_t GPU_ROUTINE_TABLE = 0x80077F00;
    exe.PlaceWord(0x80076198, GPU_ROUTINE_TABLE);
    exe.PlaceWord(GPU_ROUTINE_TABLE + 8, 0x80064CF8);
    exe.PlaceWord(GPU_ROUTINE_TABLE + 24, 0x80064C7C);
    exe.PlaceWord(GPU_ROUTINE_TABLE + 52, 0x80065324);
    exe.PlaceWord(0x8007625C, 0x00FFFFFF);
    // The console library's video-mode word: the game's 50 Hz mode. The
    // sequencer's tick set-up reads it (tick mode 4 at 50 Hz asks for the
    // tick thread's hook) and no routine writes it. The hook's routine word
    // (0x80070034) stays 0: the pacing's own 50 ticks a second drive the
    // music, and a hook routine would tick every score a second time.
    exe.PlaceWord(0x80075040, 1);
    // The interrupt library's routine table: the DMA callback setter (+4),
    // the handler setter (+8) that every interrupt callback registration
    // calls (the sequencer's timer tick, the CD library's handler) and the
    // vertical-blank slot setter (+20).
    constexpr uint32_t INTERRUPT_ROUTINE_TABLE = 0x80077F40;
    exe.PlaceWord(0x800760CC, INTERRUPT_ROUTINE_TABLE);
    exe.PlaceWord(INTERRUPT_ROUTINE_TABLE + 4, 0x8006243C);
    exe.PlaceWord(INTERRUPT_ROUTINE_TABLE + 8, 0x80061FB0);
    exe.PlaceWord(INTERRUPT_ROUTINE_TABLE + 20, 0x800625E4);
    return exe;
}

DemoDisc BuildDemoDiscContent() {
    DemoDisc disc;
    disc.exe = BuildDemoExe();
    // Each area of the game adds its content here, in this order.
    DemoAddCore(disc);
    DemoAddRender(disc);
    DemoAddModels(disc);
    DemoAddSound(disc);
    DemoAddMaps(disc);
    DemoAddPlayer(disc);
    DemoAddObjects(disc);
    DemoAddEnemies(disc);
    DemoAddEffects(disc);
    DemoAddHud(disc);
    DemoAddSaves(disc);
    DemoAddMenus(disc);
    DemoAddItems(disc);
    DemoAddTalk(disc);
    return disc;
}

void FinishDemoDisc(DemoDisc& disc) {
    // The database, from the sections the areas filled.
    disc.SetMember(5, 48, BuildGameDatabase(disc.database));
    // Last: the start-up image stream, the archives and the language files
    // go onto the disc as files.
    DemoFinishCore(disc);
}

std::vector<IsoFile> DemoDiscFiles() {
    DemoDisc disc = BuildDemoDiscContent();
    FinishDemoDisc(disc);
    return DemoDiscFiles(disc);
}

std::vector<IsoFile> DemoDiscFiles(const DemoDisc& disc) {
    std::vector<IsoFile> files;
    files.push_back(IsoFile{"SYSTEM.CNF", std::vector<uint8_t>{}, 0});
    const char cnf[] = "BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n";
    files.back().data.assign(cnf, cnf + sizeof(cnf) - 1);
    files.push_back(IsoFile{"GAME.EXE", disc.exe.Build(), 0});
    for (const auto& f : disc.files) files.push_back(f);
    return files;
}

std::vector<uint8_t> BuildDemoDisc(DemoDisc content) {
    FinishDemoDisc(content);
    return WrapIsoToRaw(BuildIso(DemoDiscFiles(content)).sectors);
}

std::vector<uint8_t> BuildDemoDisc() { return BuildDemoDisc(BuildDemoDiscContent()); }

}  // namespace tools
