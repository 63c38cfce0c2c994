// The status panel's condition word: the first running timer of
// paralysis, weakness, slow, poison and darkness, in that order, else
// "well".
#include "game/menus/status_pages.h"

#include <gtest/gtest.h>

#include "game/player/player_record.h"
#include "tests/support/guest_fixture.h"

namespace {

struct ConditionTest : GuestFixture {};

TEST_F(ConditionTest, TheFirstRunningTimerByPriority) {
    struct Case {
        uint16_t paralysis, weakness, slow, poison, darkness;
        uint32_t text;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, STATUS_TEXT_WELL},
        {5, 0, 0, 9, 0, STATUS_TEXT_PARALYSED},  // poison and paralysis: paralysis
        {0, 1, 1, 1, 1, STATUS_TEXT_WEAKENED},
        {0, 0, 0x8000, 1, 1, STATUS_TEXT_SLOWED},  // any non-zero value runs
        {0, 0, 0, 1, 1, STATUS_TEXT_POISONED},
        {0, 0, 0, 0, 0xFFFF, STATUS_TEXT_BLINDED},
    };
    for (const Case& c : cases) {
        W16(PLAYER_RECORD + PLAYER_PARALYSIS, c.paralysis);
        W16(PLAYER_RECORD + PLAYER_WEAKNESS, c.weakness);
        W16(PLAYER_RECORD + PLAYER_SLOW, c.slow);
        W16(PLAYER_RECORD + PLAYER_POISON, c.poison);
        W16(PLAYER_RECORD + PLAYER_DARKNESS, c.darkness);
        EXPECT_EQ(StatusConditionText(ram), c.text) << c.paralysis << c.weakness << c.slow << c.poison << c.darkness;
    }
}

}  // namespace
