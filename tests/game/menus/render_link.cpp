// The platform tests' window, context and read-back helpers and the world
// renderer's frame fixture, shared by the menus' tests.
#include "tests/platform/render/render_fixture.cpp"
#include "tests/game/render/world_render_fixture.cpp"
