// The set-up each effect type gets when it is spawned, after the set-up
// every effect shares: its model and how it is drawn, its scale and life,
// the work values taken from the spawner's extra arguments, and usually a
// sound at its position.
#pragma once
#include <cstdint>

#include "core/cpu_state.h"

void PlayEffectSound(uint8_t* ram, CpuState& cpu);     // a0 slot, a1 sound id
void SetEffectModel(uint8_t* ram, CpuState& cpu);      // a0 slot, a1 model, a2 scale
void SetEffectViewModel(uint8_t* ram, CpuState& cpu);  // a0 slot, a1 model

// The extra arguments of SpawnParticleEntity, a6 to a11 (its seventh to
// twelfth words, after the velocity).
constexpr uint32_t EFFECT_EXTRA_ARGS = 6;
struct EffectExtraArgs {
    uint32_t a[EFFECT_EXTRA_ARGS];  // a[0] is a6
};

// Host helper of SpawnParticleEntity: the set-up of a type that can be
// spawned, on a slot that has had the common set-up.
void Effect_SetUpType(uint8_t* ram, CpuState& cpu, uint32_t slot, uint32_t type, const EffectExtraArgs& args);

// Values the set-ups use.
constexpr int32_t EFFECT_SOUND_VOLUME = 110;
constexpr int32_t EFFECT_SOUND_RADIUS = 28000;
constexpr int32_t EFFECT_SOUND_RANGE = 29000;
constexpr uint32_t EFFECT_SOUND_GAP_TICKS = 30;  // type 102's sounds at most this often
constexpr uint8_t EFFECT_VIEW_LIGHT = 68;       // the light record of plain and view models
constexpr uint8_t EFFECT_MODEL_LIGHT = 67;      // the light record of SetEffectModel
