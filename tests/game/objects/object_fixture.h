// The fixture the object tests share: console RAM with the math tables, all
// 396 objects free and idle, no object being updated, and helpers to put
// objects and types in place.
#pragma once
#include <cstring>
#include <initializer_list>

#include "console/geometry/gte_access.h"
#include "core/call.h"
#include "core/function_map.h"
#include "game/core/map_grid.h"
#include "game/objects/world_object.h"
#include "game/player/player_record.h"
#include "tests/support/guest_fixture.h"
#include "tools/lib/math_tables.h"

// Every test starts from the base fixture's memory, where SetUp writes the math tables and then
// frees the object table. The helpers write fields straight into that memory at addresses computed
// from an index, so a test places its types, objects and player first and then runs a function
// through V or S on the shared ram and cpu.
struct ObjectFixture : GuestFixture {
    void SetUp() override {
        GuestFixture::SetUp();
        tools::WriteMathTables(ram);
        FreeAll();
    }
    void TearDown() override {
        // The map is cleared without reference to ram or cpu, so entries a test registered could
        // otherwise outlast its fixture.
        Core_ClearFunctionMap();
        GuestFixture::TearDown();
    }
    // Only the type and class are reset; an object's other fields keep their old values.
    void FreeAll() {
        for (uint32_t i = 0; i < WORLD_OBJECT_COUNT; ++i) {
            W16(Obj(i) + OBJECT_TYPE_ID, OBJECT_TYPE_NONE);
            W8(Obj(i) + OBJECT_CLASS, OBJECT_CLASS_NONE);
        }
        W32(CURRENT_OBJECT, 0);
    }
    static uint32_t Obj(uint32_t i) { return WorldObjectAddr(i); }
    static uint32_t Type(uint32_t t) { return ObjectTypeAddr(t); }
    uint32_t V(HostFunction fn, std::initializer_list<uint32_t> args) { return Core_Call(ram, cpu, fn, args); }
    // The same 32 bits read as signed: 0xFFFFFFFF comes back as -1.
    int32_t S(HostFunction fn, std::initializer_list<uint32_t> args) { return int32_t(V(fn, args)); }

    struct TypeDef {
        uint8_t kind = 0, category = 0, flags = 0;
        uint16_t collision = 0, reach = 0, height = 0;
    };
    // Members left out of d are written as 0, so a second call replaces all six fields.
    void SetType(uint32_t t, const TypeDef& d) {
        const uint32_t a = Type(t);
        W8(a + OBJECT_TYPE_KIND, d.kind);
        W8(a + OBJECT_TYPE_CATEGORY, d.category);
        W8(a + OBJECT_TYPE_FLAGS, d.flags);
        W16(a + OBJECT_TYPE_COLLISION_SIZE, d.collision);
        W16(a + OBJECT_TYPE_REACH, d.reach);
        W16(a + OBJECT_TYPE_CONTACT_HEIGHT, d.height);
    }
    // An object in use: type, class, position, layer and height.
    void PutObject(uint32_t i, uint16_t type, uint8_t cls, int32_t x, int32_t y, int32_t z, uint8_t layer = 2,
                   uint16_t height = 0) {
        const uint32_t o = Obj(i);
        W16(o + OBJECT_TYPE_ID, type);
        W8(o + OBJECT_CLASS, cls);
        // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF.
        W32(o + OBJECT_X, uint32_t(x));
        W32(o + OBJECT_Y, uint32_t(y));
        W32(o + OBJECT_Z, uint32_t(z));
        W8(o + OBJECT_LAYER, layer);
        W16(o + OBJECT_HEIGHT, height);
    }
    // Sets the coordinates alone; yaw and the map grid stay as they were.
    void PlacePlayer(int32_t x, int32_t y, int32_t z) {
        W32(PLAYER_RECORD + PLAYER_X, uint32_t(x));
        W32(PLAYER_RECORD + PLAYER_Y, uint32_t(y));
        W32(PLAYER_RECORD + PLAYER_Z, uint32_t(z));
    }
    uint32_t Cell(uint32_t x, uint32_t z) const { return MapCellAddr(x, z); }
};
