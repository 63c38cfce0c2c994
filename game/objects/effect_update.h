// The per-frame behaviour of every effect type: UpdateEffects hands each
// live effect to UpdateParticleEffect (with CurrentEffect and CurrentSpell
// set), which runs its type's row: moving with the shared motion routines,
// hitting, leaving children, changing its own model, scale and light, and
// freeing itself. The effects that work as chains of several types are in
// effect_chains.cpp.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void UpdateParticleEffect(uint8_t* ram, CpuState& cpu);

// The report of the type and sub-state switches' fallbacks: "Switch error in
// UpdateParticleEffect at <jump>, target <table>".
void UpdateParticleEffect_SwitchError(uint32_t jumpAddress, uint32_t tableAddress);

// The two jump tables the console dispatched through, and where it jumped.
constexpr uint32_t EFFECT_TYPE_TABLE = 0x80012788;
constexpr uint32_t EFFECT_TYPE_JUMP = 0x80045070;
constexpr uint32_t TRAIL_STATE_TABLE = 0x80012978;
constexpr uint32_t TRAIL_STATE_JUMP = 0x800478F0;
// Types above this return before the dispatch.
constexpr uint32_t EFFECT_LAST_TYPE = 122;
