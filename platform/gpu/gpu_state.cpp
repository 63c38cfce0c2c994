/*
 * Holds the two environments that drawing works from, and zeroes both on reset.
 */
#include "platform/gpu/gpu_state.h"

#include <cstring>

DrawEnv CurrentDrawEnv = {};
DispEnv CurrentDispEnv = {};

void GR_ResetEnvironments() {
    std::memset(&CurrentDrawEnv, 0, sizeof(CurrentDrawEnv));
    std::memset(&CurrentDispEnv, 0, sizeof(CurrentDispEnv));
}
