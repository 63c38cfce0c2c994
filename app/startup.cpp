#include "app/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console_ram.h"
#include "core/core_log.h"
#include "core/crash.h"
#include "core/disc_image.h"
#include "core/function_map.h"
#include "core/loader.h"
#include "platform/gpu/draw_splits.h"
#include "platform/gpu/gpu_state.h"
#include "platform/gpu/render_calls.h"
#include "platform/gpu/vram.h"
#include "platform/host/zeri_host.h"
#include "platform/input/pad.h"
#include "platform/render/frame.h"
#include "platform/system/settings.h"
#include "platform/system/zeri_system.h"

namespace {

constexpr const char* DISC_BOX_TITLE = "Duskmoor - Disc image";
constexpr const char* START_BOX_TITLE = "Duskmoor - Start-up";

// The console's failed start waited for a key; here only a person at a
// terminal is asked to press Enter.
void PauseAfterFailure() {
    if (!isatty(STDIN_FILENO)) return;
    std::fputs("Press Enter to continue...", stdout);
    std::fflush(stdout);
    int c;
    do {
        c = std::getchar();
    } while (c != '\n' && c != EOF);
}

// The error box, and the same words on standard error for whoever started
// the program from a terminal or a launcher that keeps its output. The box
// wraps its lines to fit the screen; its "Folder:" line gives the folder's
// path a line of its own, where the wrapping leaves it whole.
void ReportFailure(const char* title, const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n\n%s\n", title, text.c_str());
    std::fflush(stderr);
    std::string box = text;
    const std::string label = "\nFolder: ";
    const size_t at = box.find(label);
    if (at != std::string::npos) box[at + label.size() - 1] = '\n';
    ZerI_Sys_ShowErrorBox(title, box.c_str());
}

std::string Folder() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return "(the folder the program was started in)";
    return buf;
}

std::string Quoted() { return std::string("\"") + DISC_IMAGE_NAME + "\""; }

std::string Sectors(uint64_t sectors) {
    return std::to_string(sectors) + " sectors (" + std::to_string(sectors * RAW_SECTOR_SIZE) + " bytes)";
}

// What to do about it, after the folder.
const char* const RAW_IMAGE_HINT =
    "The game is read from the raw image of its disc (a .bin file of 2352-byte sectors, as CD copying programs "
    "make it), under the name Duskmoor.bin in this folder.";
const char* const COPY_AGAIN_HINT = "The copy is incomplete: copy the disc image again.";

std::string DiscText(const DiscReport& r) {
    std::string what;
    const char* hint = RAW_IMAGE_HINT;
    switch (r.problem) {
        case DISC_OK:
            return "";
        case DISC_MISSING:
            what = Quoted() + " is missing: there is no file of that name in the folder.";
            break;
        case DISC_UNOPENABLE:
            what = Quoted() + " cannot be opened: " + std::strerror(r.openError) + ".";
            break;
        case DISC_EMPTY:
            what = Quoted() + " is not a disc image: the file is empty (0 bytes).";
            break;
        case DISC_NOT_AN_IMAGE:
            what = Quoted() + " is not a disc image: its " + std::to_string(r.bytes) +
                   " bytes hold no CD file system (no ISO 9660 volume at sector 16).";
            break;
        case DISC_ISO_SECTORS:
            what = Quoted() + " is an ISO image of 2048-byte sectors, not the raw image of the disc.";
            break;
        case DISC_NO_GAME_EXE:
            what = Quoted() + " is not the Duskmoor disc: there is no GAME.EXE in its file system.";
            hint = "It is the image of another disc.";
            break;
        case DISC_NOT_AN_EXECUTABLE:
            what = Quoted() + " is not the Duskmoor disc: its GAME.EXE is not a console executable (PS-X EXE).";
            hint = "It is the image of another disc, or a damaged one.";
            break;
        case DISC_CUT_SHORT:
            what = Quoted() + " is cut short: the file holds " + Sectors(r.sectors) +
                   ", but its own directory gives files up to " + Sectors(r.directoryEnd) + ".";
            hint = COPY_AGAIN_HINT;
            break;
    }
    return what + "\n\nFolder: " + Folder() + "\n\n" + hint;
}

// A disc image that fails the game in play: the same report as at the
// start, then the end through the platform's shutdown (a window left open
// on a game without its files would only stay black).
[[noreturn]] void OnDiscFailure(const DiscFailure& f) {
    std::string what;
    const char* hint = COPY_AGAIN_HINT;
    if (f.missingFile) {
        what = Quoted() + " is not a complete Duskmoor disc: the file " + std::string(f.name ? f.name : "?") +
               ", which the game needs, is not on it.";
    } else {
        const DiscReport r = Disc_Examine();
        struct stat st {};
        const uint64_t bytes = stat(DISC_IMAGE_NAME, &st) == 0 ? uint64_t(st.st_size) : 0;
        what = Quoted() + " could not be read at sector " + std::to_string(f.lba) +
               ", which its own directory places in the image: the file now holds " +
               Sectors(bytes / RAW_SECTOR_SIZE) + " of the " + std::to_string(r.directoryEnd) +
               " sectors its directory gives.";
        if (bytes / RAW_SECTOR_SIZE >= r.directoryEnd) {
            what = Quoted() + " could not be read at sector " + std::to_string(f.lba) +
                   ", which its own directory places in the image: the file is there in full, but reading it failed.";
            hint = "The drive or the copy holding the disc image fails.";
        }
        Core_Log("[ERROR] The disc image cannot be read at sector %u\n", f.lba);
    }
    ReportFailure(DISC_BOX_TITLE, what + "\n\nFolder: " + Folder() + "\n\n" + hint);
    ZerI_Sys_Exit(1);
}

// A sector its ECC cannot mend: the player is told once, and the game goes
// on with the sector as it was read.
void OnDiscDamage(uint32_t lba, const char* owner) {
    ReportFailure(DISC_BOX_TITLE, "Sector " + std::to_string(lba) + " of " + owner + " in " + Quoted() +
                                      " is damaged: copy the disc image again.\n\nFolder: " + Folder() +
                                      "\n\nThe disc's own error correction cannot mend it; the game goes on with "
                                      "the sector as it was read.");
}

}  // namespace

bool Program_Start(CpuState& cpu) {
    // 1. The first crash handler, its message shown in the platform's box.
    Crash_Install();
    Crash_SetMessageBox(ZerI_Sys_ShowErrorBox);

    // 2, 3. The one register file of the run.
    std::memset(&cpu, 0, sizeof(cpu));
    g_CpuState = &cpu;

    // 4, 5. The disc image and its console executable. A missing image
    // makes the load fail; what is wrong with the image is told after the
    // loader's lines.
    Disc_SetDamageHandler(OnDiscDamage);
    Disc_Open(DISC_IMAGE_NAME);
    const bool loaded = Loader_LoadExe(cpu);
    if (!loaded) Core_Log("[ERROR] Failed to load GAME.EXE from CD\n");
    DiscReport disc = Disc_Examine();
    if (!loaded && disc.problem == DISC_OK) disc.problem = DISC_NOT_AN_EXECUTABLE;
    if (disc.problem != DISC_OK) {
        // An executable that loads from an image that is cut short: the
        // game would stop at the first file past the cut.
        if (loaded)
            Core_Log("[ERROR] Disc image cut short: %u of %u sectors\n", disc.sectors, disc.directoryEnd);
        ReportFailure(DISC_BOX_TITLE, DiscText(disc));
        Disc_Close();
        PauseAfterFailure();
        return false;
    }

    // Every sector of a new image checked once, beside the game.
    Disc_StartFullCheck(DISC_CHECK_RECORD_NAME);

    // 6. The function map.
    Core_InitFunctionMap();

    // 7. The start registers every console program got from the BIOS.
    cpu[SP] = 0x801F0000;
    cpu[GP] = 0x800762C0;
    Ram_Write32(ConsoleRAM, GPU_STATUS_WORD_OFFSET, 0x9C000000);

    // 8. The player's settings ("Duskmoor.toml", written with the defaults
    // on the first run), then the platform layer. Without a window and GL
    // context nothing later can draw: stop here, after the layer has shut
    // itself down.
    ZerI_Settings_UseFile(SETTINGS_FILE_NAME);
    if (!ZerI_Initialise(PROGRAM_NAME)) {
        const char* what = ZerI_StartupFailure();
        Core_Log("[ERROR] Platform start-up failed: %s\n", what ? what : "unknown");
        ReportFailure(START_BOX_TITLE, std::string("Duskmoor could not open its window: ") + (what ? what : "unknown") +
                                           ".\n\nThe game needs a display with OpenGL 3.0 or newer.");
        Disc_Close();
        return false;
    }

    // 9. The platform's RAM pointer; the GPU reports ready.
    g_ZerI_Memory = ConsoleRAM;
    Ram_Write32(ConsoleRAM, GPU_STATUS_WORD_OFFSET, 0x1C000000);

    // 10. One pad poll: the pads are not started yet, so this only pumps
    // the window events.
    ZerI_Pad_Update();

    // 11. Pad defaults: both ports digital, nothing pressed, sticks centred.
    // The ports are crossed here; the console's pad start-up swaps them back.
    std::memset(PadBuffer1, 0xFF, sizeof(PadBuffer1));
    std::memset(PadBuffer2, 0xFF, sizeof(PadBuffer2));
    PadBuffer1[0] = 0x00;
    PadBuffer1[1] = PAD_TYPE_DIGITAL;
    PadBuffer2[1] = PAD_TYPE_DIGITAL;
    for (uint8_t* buf : {PadBuffer1, PadBuffer2}) {
        buf[2] = 0xFF;
        buf[3] = 0xFF;
        for (int i = 4; i < 8; ++i) buf[i] = 0x80;
    }
    PadSlot[0].buffer = PadBuffer2;
    PadSlot[0].deviceIndex = -1;
    PadSlot[1].buffer = PadBuffer1;
    PadSlot[1].deviceIndex = -1;

    // 12. A known screen before the game runs: the drawing area of VRAM
    // black, the window cleared to opaque black, no batches left over. One
    // frame is opened and closed so the black window is shown (a frame end
    // alone would find no open frame and show nothing), then the first frame
    // of the game opens.
    GR_VramFill(CurrentDrawEnv.clipX, CurrentDrawEnv.clipY, CurrentDrawEnv.clipW, CurrentDrawEnv.clipH, 0, 0, 0);
    FramebufferDirty = true;
    GR_ClearWindow(0, 0, 0);
    GR_ResetDrawLists();
    GR_FrameBegin();
    GR_FrameEnd();
    GR_FrameBegin();

    // From here on a disc image that fails the game is told to the player.
    Disc_SetFailureHandler(OnDiscFailure);
    return true;
}

void Program_Shutdown() {
    Disc_SetFailureHandler(nullptr);
    Disc_SetDamageHandler(nullptr);
    ZerI_Finalise();
    Disc_Close();
}
