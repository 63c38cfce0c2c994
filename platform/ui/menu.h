// The settings menu over the running game: General, Controls, Graphics and
// Sound tabs, drawn with Dear ImGui over the last picture the window showed
// (dimmed), never into video memory or console RAM.
//
// The menu key (F2 by default) or the controller chord (Back + Start) asks
// for it; it opens at the next event pump between two frames after a
// picture has gone up, and runs a loop of its own there (events, the menu,
// the swap) until the same key or chord closes it. Meanwhile no game frame
// runs: the game's clock stands still, the tick thread calls no hook, the
// sound is paused, and nothing the player presses reaches the pads (what
// is still held when it closes is held back from the game until let go).
//
// Every change goes through ZerI_Settings_Change (platform/system/
// settings.h): in force at once and written into its own line of
// Duskmoor.toml, or refused with the reason shown in the menu.
#pragma once
#include <string>

union SDL_Event;

// The menu's Dear ImGui context and its SDL and OpenGL 3 back ends, with
// the window and GL context current (the platform start, after the
// renderer's resources). False, logged, when the GL back end cannot start:
// the game runs on without the menu.
bool ZerI_Menu_Initialise();
// Deletes them, while the GL context is still current. Safe to call twice.
void ZerI_Menu_Finalise();

// From the event pump, for each event before the pads see it: true when the
// menu takes it (the menu key or chord, and while the menu is open every
// key, mouse and controller event). Window, quit and hot-plug events are
// left to the pump.
bool ZerI_Menu_TakeEvent(const SDL_Event& e);
// From the event pump, after its events: opens the menu and runs it when it
// was asked for, a picture has gone up since, and no frame is open.
void ZerI_Menu_RunIfAsked();
bool ZerI_Menu_IsOpen();

// The tabs.
enum ZerI_MenuTab : int { MENU_TAB_GENERAL, MENU_TAB_CONTROLS, MENU_TAB_GRAPHICS, MENU_TAB_SOUND, MENU_TAB_COUNT };

// For tests and screenshots: called at every frame of the menu's loop once
// it is drawn and before it is shown (the window's back buffer holds it),
// with the frame's number since the menu opened; null for none. The hook
// may push events for the next frame and read the window back.
using ZerI_MenuFrameFn = void (*)(int frame, void* context);
void ZerI_Menu_SetFrameHook(ZerI_MenuFrameFn hook, void* context);
// The tab shown, the name of the item the keyboard and controller focus is
// on ("tab.controls", "keyboard.up/1" for the second key of up,
// "controller.buttons.cross", "window.fullscreen"; "" for none), whether a
// binding waits for its key or button, and the last answer to a change
// ("" for a change kept, else its reason).
int ZerI_Menu_Tab();
std::string ZerI_Menu_FocusedItem();
bool ZerI_Menu_Capturing();
const std::string& ZerI_Menu_Message();
