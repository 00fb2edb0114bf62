// The wait for one key.
#include "toolkit/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory/test_machine.h"

namespace vantrel {
namespace {

struct KeyCase {
  const char* name;
  KeyValue typed;
};

// A fresh machine for each key keeps one case's screen and cursor out of the next.
TEST(WaitKey, ReturnsTheKeyAsTypedAndTouchesNothing) {
  const KeyCase cases[] = {
      {"up arrow", ExtendedKey(scan::up)}, {"lower-case letter", "a"},
      {"upper-case letter", "Q"},          {"Esc", KeyValue(1, keyEsc)},
      {"F12", ExtendedKey(scan::f12)},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine tm;
    // Moved to a place of its own, so a wait that reset the cursor would show.
    tm.machine.MoveCursor(12, 34);
    const std::string screenBefore = tm.ScreenText();
    tm.terminal.Type(c.typed);
    // An old value proves that WaitKey replaces the variable's content and does not append to it.
    KeyValue key = "stale";
    WaitKey(tm.machine, key);
    EXPECT_EQ(key, c.typed);
    EXPECT_EQ(tm.ScreenText(), screenBefore);
    EXPECT_EQ(tm.machine.console().CursorRow(), 12);
    EXPECT_EQ(tm.machine.console().CursorColumn(), 34);
  }
}

TEST(WaitKey, KeysTypedAheadComeAtOnceAndInOrder) {
  TestMachine tm;
  tm.terminal.TypeAhead("x");
  tm.terminal.TypeAhead("y");
  KeyValue key;
  WaitKey(tm.machine, key);
  EXPECT_EQ(key, "x");
  WaitKey(tm.machine, key);
  EXPECT_EQ(key, "y");
  // Zero waits: both keys were there already, so neither call had to block. The key given by Type
  // below raises the count to 1.
  EXPECT_EQ(tm.terminal.waitCount, 0u);

  // With nothing waiting it blocks in the terminal until a key comes.
  tm.terminal.Type("z");
  WaitKey(tm.machine, key);
  EXPECT_EQ(key, "z");
  EXPECT_EQ(tm.terminal.waitCount, 1u);
}

}  // namespace
}  // namespace vantrel
