// The CD drive's and the DMA channels' hardware registers as the console's
// CD library touches them. Through the RAM mask they land in low RAM, where
// nothing reads them back but the library itself.
#pragma once
#include <cstdint>

constexpr uint32_t CD_INDEX_REGISTER = 0x1F801800;
constexpr uint32_t CD_REQUEST_REGISTER = 0x1F801803;
constexpr uint32_t CD_DELAY_REGISTER = 0x1F801018;
constexpr uint32_t CD_DMA_CONTROL = 0x1F8010B8;
constexpr uint32_t DMA_CONTROL = 0x1F8010F0;
constexpr uint32_t DMA_CHANNEL_BASE = 0x1F801080;
constexpr uint32_t DMA_BUSY_BIT = 0x01000000;
