/*
 * Checks that HeldKeys follows KeyDown and KeyUp for letters whatever their case, never reports
 * code 315 as held, ignores releasing an unheld key, and forgets every held key on Reset.
 */
#include "views/ViewInput.h"

#include <gtest/gtest.h>

TEST(HeldKeysTest, TracksLettersFromDownAndUpAndForgetsOnReset) {
  HeldKeys keys;
  struct Step {
    bool down;
    int code;
    bool xHeld, yHeld;
  } steps[] = {
      {true, 'X', true, false},  {true, 'Y', true, true},   {false, 'X', false, true},
      {true, 'x', true, true},   {false, 'y', true, false}, {true, 315 /* arrow */, true, false},
      {false, 'Q', true, false},
  };
  for (const Step& s : steps) {
    if (s.down) keys.KeyDown(s.code); else keys.KeyUp(s.code);
    EXPECT_EQ(keys.IsHeld('X'), s.xHeld) << s.code;
    EXPECT_EQ(keys.IsHeld('Y'), s.yHeld) << s.code;
  }
  EXPECT_FALSE(keys.IsHeld(315));
  // Y is pressed again just before Reset, so the checks that follow show Reset clears keys that
  // are still held.
  keys.KeyDown('Y');
  keys.Reset();
  EXPECT_FALSE(keys.IsHeld('X'));
  EXPECT_FALSE(keys.IsHeld('Y'));
}
