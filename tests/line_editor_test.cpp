// The line editor: keys in, text, flags, cursor and the cells drawn out.
#include "toolkit/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/test_machine.h"

namespace vantrel {
namespace {

// Plain keys hold one character and those from ExtendedKey hold two, a difference
// EndingKeysAndFlags uses to pick the cursor shape it expects.
const KeyValue enter(1, keyEnter), esc(1, keyEsc), bs(1, keyBackspace);
// Ctrl-T deletes forward from the cursor: on a word up to the next blank, on a blank the blank
// itself. HELLO WORLD first loses HELLO, then the blank, and from the third letter of WORLD a
// further press leaves WO.
const KeyValue ctrlT(1, '\x14'), tab(1, keyTab);
const KeyValue up = ExtendedKey(scan::up), down = ExtendedKey(scan::down);
const KeyValue left = ExtendedKey(scan::left);
const KeyValue right = ExtendedKey(scan::right);
const KeyValue home = ExtendedKey(scan::home), end = ExtendedKey(scan::end);
const KeyValue ins = ExtendedKey(scan::insert), del = ExtendedKey(scan::del);
const KeyValue pageUp = ExtendedKey(scan::pageUp);
const KeyValue pageDown = ExtendedKey(scan::pageDown);
const KeyValue f2 = ExtendedKey(scan::f2);

// Screen rows and columns count from 1, so the field starts at index 9 of the row's string.
constexpr int fieldRow = 5, fieldColumn = 10;

// The field's row is dots, the initial text drawn over them as a caller
// would; flags start set so that clearing them shows.
struct Field {
  explicit Field(const std::string& initial) : text(initial) {
    tm.machine.MoveCursor(fieldRow, 1);
    // Cells the editor never touches stay dots while cells it clears turn blank, so the two can be
    // told apart. Writing the dots moves the cursor, hence the second MoveCursor before the
    // initial text.
    tm.machine.WriteText(std::string(80, '.'));
    tm.machine.MoveCursor(fieldRow, fieldColumn);
    tm.machine.WriteText(initial);
  }

  void Edit(int fieldLength, const std::vector<KeyValue>& keys) {
    // The keys are queued before the edit starts, since nothing can be typed while EditField runs.
    // For a field with cells, the list has to hold an ending key for the call to return normally.
    for (const KeyValue& key : keys) tm.terminal.Type(key);
    // The colours are 15 on 1 during the edit, attribute 0x1F, and 7 on 0 after it, attribute
    // 0x07. EditField changes text in place.
    EditField(tm.machine, flags, {fieldRow, fieldColumn, fieldLength}, text,
              {15, 1, 7, 0});
  }

  std::string FieldCells(int cells) const {
    return tm.Row(fieldRow).substr(fieldColumn - 1, static_cast<size_t>(cells));
  }
  int CursorPos() const {
    // Position 1 is the field's first cell: column 12 gives 12 - 10 + 1 = 3, just after a
    // two-letter text.
    return tm.machine.console().CursorColumn() - fieldColumn + 1;
  }

  TestMachine tm;
  EditorFlags flags{1, 1};
  std::string text;
};

struct EditCase {
  const char* name;
  std::string initial;
  int fieldLength;
  std::vector<KeyValue> keys;
  std::string text;
  // Counted from 1. The cursor can stand one past the text, at 3 for AB in 10 cells, but in a full
  // field it stops on the last cell, at 4 for ABCD in 4.
  int cursorPos;
  // True when insert mode is still on as Enter ends the edit.
  bool block;
  // The first step past the last cell is silent and a repeat straight after it beeps: in 4 cells
  // the keys 1 to 6 beep twice, for 5 and 6, while Left and Right before the 6 bring that down to
  // one. An insert refused by a full field beeps at once.
  unsigned beeps;
  std::string shown;  // fieldLength + 1 cells from the field's start
};

TEST(EditField, Keys) {
  // Fills shown up to fieldLength + 1 cells: AB and 9 dots make 11 for a field of 10. The last
  // cell lies outside the field, so its dot proves that nothing was drawn past the end.
  const std::string dots(20, '.');
  // clang-format off
  const EditCase cases[] = {
      {"typing into an empty field",
       "", 10, {"A", "B", enter},
       "AB", 3, false, 0, "AB" + dots.substr(0, 9)},
      {"typing past the end replaces the last character and beeps",
       "", 4, {"1", "2", "3", "4", "5", "6", enter},
       "1236", 4, false, 2, "1236."},
      {"a key that stays inside the field silences the next overflow",
       "", 4, {"1", "2", "3", "4", "5", left, right, "6", enter},
       "1236", 4, false, 1, "1236."},
      {"lower case, blank and z taken; 123 up and control codes ignored",
       "", 10, {"a", "z", " ", "{", "|", "}", "~", "\x7F", "\x80", "\xFF",
                tab, "\x01", "\x1F", "\x0A", enter},
       "az ", 4, false, 0, "az " + dots.substr(0, 8)},
      {"Home, Delete",
       "ABCD", 10, {home, del, enter},
       "BCD", 1, false, 0, "BCD " + dots.substr(0, 7)},
      {"Delete after the text",
       "AB", 10, {end, del, enter},
       "AB", 3, false, 0, "AB" + dots.substr(0, 9)},
      {"End, Backspace",
       "ABC", 4, {end, bs, enter},
       "AB", 3, false, 0, "AB .."},
      {"Backspace in the middle",
       "ABC", 10, {right, right, bs, enter},
       "AC", 2, false, 0, "AC " + dots.substr(0, 8)},
      {"Backspace on the first position changes nothing",
       "ABC", 4, {bs, enter},
       "ABC", 1, false, 0, "ABC.."},
      {"Backspace on an empty field",
       "", 4, {bs, bs, enter},
       "", 1, false, 0, "....."},
      {"Left at the start, Right after the text",
       "AB", 10, {left, end, right, enter},
       "AB", 3, false, 0, "AB" + dots.substr(0, 9)},
      {"Insert in the middle",
       "AC", 10, {right, ins, "B", enter},
       "ABC", 3, true, 0, "ABC" + dots.substr(0, 8)},
      {"Left returns to overwrite mode",
       "AC", 10, {right, ins, "B", left, "X", enter},
       "AXC", 3, false, 0, "AXC" + dots.substr(0, 8)},
      {"Insert twice toggles back",
       "AC", 10, {ins, ins, "B", enter},
       "BC", 2, false, 0, "BC" + dots.substr(0, 9)},
      {"Insert after the text changes nothing",
       "AB", 10, {end, ins, enter},
       "AB", 3, false, 0, "AB" + dots.substr(0, 9)},
      {"Insert until the field is full, then refused",
       "ABC", 4, {ins, "X", "Y", enter},
       "XABC", 2, true, 1, "XABC."},
      {"Insert into a full field is refused",
       "ABCD", 4, {ins, "X", enter},
       "ABCD", 1, true, 1, "ABCD."},
      {"End on a full field stays on the last character",
       "ABCD", 4, {end, enter},
       "ABCD", 4, false, 0, "ABCD."},
      {"Right past a full field beeps from the second press",
       "ABCD", 4, {end, right, right, enter},
       "ABCD", 4, false, 1, "ABCD."},
      {"Ctrl-T on a word",
       "HELLO WORLD", 20, {ctrlT, enter},
       " WORLD", 1, false, 0, " WORLD     " + dots.substr(0, 10)},
      {"Ctrl-T on the blank it left",
       "HELLO WORLD", 20, {ctrlT, ctrlT, enter},
       "WORLD", 1, false, 0, "WORLD      " + dots.substr(0, 10)},
      {"Ctrl-T on a last word",
       "HELLO WORLD", 20, {ctrlT, ctrlT, right, right, ctrlT, enter},
       "WO", 3, false, 0, "WO         " + dots.substr(0, 10)},
      {"Ctrl-T on a blank returns to overwrite mode",
       " AB", 10, {ins, ctrlT, enter},
       "AB", 1, false, 0, "AB " + dots.substr(0, 8)},
      {"Ctrl-T on a word keeps insert mode",
       "AB C", 10, {ins, ctrlT, enter},
       " C", 1, true, 0, " C  " + dots.substr(0, 7)},
      {"Ctrl-T after the text",
       "AB", 10, {end, ctrlT, enter},
       "AB", 3, false, 0, "AB" + dots.substr(0, 9)},
  };
  // clang-format on
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case keeps beeps, cursor shape and unread keys from leaking into the
    // next one.
    Field field(c.initial);
    field.Edit(c.fieldLength, c.keys);
    EXPECT_EQ(field.text, c.text);
    // Both flags started at 1 and every case ends with Enter, so a zero here means the edit
    // cleared them.
    EXPECT_EQ(field.flags.escPressed, 0);
    EXPECT_EQ(field.flags.upPressed, 0);
    EXPECT_EQ(field.CursorPos(), c.cursorPos);
    EXPECT_EQ(field.tm.machine.console().CursorStart(), c.block ? 0 : 7);
    EXPECT_EQ(field.tm.machine.console().CursorStop(), 7);
    EXPECT_EQ(field.tm.machine.console().BeepCount(), c.beeps);
    EXPECT_EQ(field.FieldCells(c.fieldLength + 1), c.shown);
    // Keys left over would mean that the edit ended before its Enter.
    EXPECT_FALSE(field.tm.terminal.KeysLeft());
  }
}

TEST(EditField, EndingKeysAndFlags) {
  struct Case {
    const char* name;
    KeyValue key;
    int16_t escPressed, upPressed;
  };
  // The flags single out Esc and Up only; the other five keys end the edit with both clear, so a
  // caller cannot tell those apart by them.
  const Case cases[] = {
      {"Enter", enter, 0, 0},    {"Esc", esc, 1, 0},
      {"Up", up, 0, 1},          {"Down", down, 0, 0},
      {"Page Up", pageUp, 0, 0}, {"Page Down", pageDown, 0, 0},
      {"F2", f2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field field("XY");
    // The ending key is the last one read: Z stays unread.
    field.Edit(10, {ins, "A", c.key, "Z"});
    // The A goes in before XY and stays after every ending key, Esc included: leaving with Esc
    // does not bring back the initial text.
    EXPECT_EQ(field.text, "AXY");
    EXPECT_EQ(field.flags.escPressed, c.escPressed);
    EXPECT_EQ(field.flags.upPressed, c.upPressed);
    // The cursor stays just after the inserted A, as no ending key moves it.
    EXPECT_EQ(field.CursorPos(), 2);
    // Esc leaves at once; the other keys pass the cursor step, which shows
    // the mode they went back to.
    EXPECT_EQ(field.tm.machine.console().CursorStart(),
              c.key.size() == 2 ? 7 : 0);
    EXPECT_TRUE(field.tm.terminal.KeysLeft());
  }
}

TEST(EditField, ColoursAndCursorAroundTheEdit) {
  Field field("");
  field.Edit(6, {"O", "K", enter});
  const Console& console = field.tm.machine.console();
  // Typed in the edit colours, and not redrawn in the done colours.
  EXPECT_EQ(field.tm.Attr(fieldRow, fieldColumn), 0x1F);
  EXPECT_EQ(field.tm.Attr(fieldRow, fieldColumn + 1), 0x1F);
  // This cell is inside the 6-cell field but nothing was typed there, so it does not carry the
  // edit colours.
  EXPECT_EQ(field.tm.Attr(fieldRow, fieldColumn + 2), 0x07);
  EXPECT_EQ(console.Attribute(), 0x07);
  // The edit hides the cursor on return but leaves it where typing stopped, after OK.
  EXPECT_FALSE(console.CursorVisible());
  EXPECT_EQ(console.CursorRow(), fieldRow);
  EXPECT_EQ(field.CursorPos(), 3);
}

TEST(EditField, FieldLengthZeroReturnsAtOnce) {
  Field field("AB");
  // The flags differ so that either kind of change shows: clearing would alter escPressed and
  // setting would alter upPressed.
  field.flags = {1, 0};
  // Attribute 0x02 matches neither the edit colours nor the done colours, so a colour change by
  // EditField would show.
  field.tm.machine.SetColours(2, 0);
  // A normal edit returns with the cursor hidden, so a visible one shows that this call skipped
  // that step too.
  field.tm.machine.ShowCursor(true);
  const std::string rowBefore = field.tm.Row(fieldRow);
  field.Edit(0, {"X", enter});
  EXPECT_EQ(field.text, "AB");
  EXPECT_EQ(field.flags.escPressed, 1);
  EXPECT_EQ(field.flags.upPressed, 0);
  EXPECT_EQ(field.tm.Row(fieldRow), rowBefore);
  EXPECT_EQ(field.tm.machine.console().Attribute(), 0x02);
  EXPECT_TRUE(field.tm.machine.console().CursorVisible());
  EXPECT_TRUE(field.tm.terminal.KeysLeft());
}

}  // namespace
}  // namespace vantrel
