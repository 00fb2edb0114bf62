// One field of one screen row. Positions count from 1 as on the screen;
// the text may be shorter than the field, never longer through typing.
#include "toolkit/line_editor.h"

#include "platform/keys.h"
#include "toolkit/keyboard.h"

namespace vantrel {
namespace {

constexpr char keyDeleteWord = 20;  // Ctrl-T

// Holds the state of one edit. Text and flags are references, so each key changes the caller's
// text at once and Esc does not undo it. Between keys textLength equals text.size(), and cursorPos
// lies from 1 to textLength + 1 but never past fieldLength.
struct Edit {
  Edit(Machine& m, EditorFlags& f, int r, int c, int length, std::string& t)
      : machine(m), flags(f), row(r), column(c), fieldLength(length), text(t) {}

  Machine& machine;
  EditorFlags& flags;
  int row;
  int column;
  int fieldLength;
  std::string& text;
  int cursorPos = 1;
  int textLength = 0;
  bool insertMode = false;
  int overflowCount = 0;
  KeyValue key;

  void DrawAt(int position, std::string_view part) {
    machine.MoveCursor(row, column + position - 1);
    machine.WriteText(part);
  }

  // The whole text from the field's start, then blanks over what it no
  // longer covers.
  void Redraw(int blanks) {
    DrawAt(1, text + std::string(static_cast<size_t>(blanks), ' '));
  }

  // Needs a position from 1 to textLength; both callers check this first.
  void RemoveAt(int position) {
    text.erase(static_cast<size_t>(position - 1), 1);
    --textLength;
    Redraw(1);
  }

  void Type(char ch) {
    const int p = cursorPos;
    if (insertMode) {
      // A full field takes no more: the text would outgrow it and its
      // redraw would run past the field's end.
      if (textLength >= fieldLength) {
        machine.Beep();
        return;
      }
      text.insert(static_cast<size_t>(p - 1), 1, ch);
      ++textLength;
      // Everything from the new character on has moved one place right, so it is all written
      // again.
      DrawAt(p, std::string_view(text).substr(static_cast<size_t>(p - 1)));
    } else {
      if (p <= textLength) {
        text[static_cast<size_t>(p - 1)] = ch;
      } else {
        text.push_back(ch);
      }
      DrawAt(p, std::string(1, ch));
    }
    cursorPos = p + 1;
    // Only an overwrite just past the old end lengthens the text here; an insertion has already
    // been counted.
    if (textLength < cursorPos - 1) textLength = cursorPos - 1;
  }

  // On the first position nothing changes, not even on the screen.
  void Backspace() {
    const int p = cursorPos;
    if (p == 1) return;
    // Behind the text, blanking one cell is enough; anywhere else the rest moves left and is
    // redrawn. In a full field the cursor rests on the last character, so "ABCDE" in five
    // positions becomes "ABCE" with the cursor on 4.
    if (p == textLength + 1) {
      text.pop_back();
      --textLength;
      cursorPos = p - 1;
      DrawAt(p - 1, " ");
    } else {
      text.erase(static_cast<size_t>(p - 2), 1);
      --textLength;
      Redraw(1);
      cursorPos = p - 1;
    }
  }

  // On a blank, removes that blank alone; otherwise removes from the cursor up to the next blank,
  // which stays. "HIGH STREET" with the cursor on 3 gives e = 5, two characters go, and "HI
  // STREET" is left.
  void DeleteWord() {
    const int p = cursorPos;
    if (p <= textLength && text[static_cast<size_t>(p - 1)] == ' ') {
      RemoveAt(p);
      insertMode = false;
      return;
    }
    int e = p;
    while (e <= textLength && text[static_cast<size_t>(e - 1)] != ' ') ++e;
    const int removed = e - p;
    text.erase(static_cast<size_t>(p - 1), static_cast<size_t>(removed));
    textLength -= removed;
    Redraw(removed);
  }

  // Keys that leave the field are turned into Enter, which Run looks for after this call. Every
  // key but Insert also ends insert mode, which is why that case returns early.
  void OnExtendedKey(uint8_t scanCode) {
    switch (scanCode) {
      case scan::up:
        flags.upPressed = 1;
        key = KeyValue(1, keyEnter);
        break;
      case scan::down:
      case scan::pageUp:
      case scan::pageDown:
      case scan::f2:
        key = KeyValue(1, keyEnter);
        break;
      case scan::left:
        if (cursorPos > 1) --cursorPos;
        break;
      case scan::right:
        if (cursorPos <= textLength) ++cursorPos;
        break;
      case scan::del:
        if (cursorPos <= textLength) RemoveAt(cursorPos);
        break;
      case scan::end:
        // A full field has no free position behind its text, so the cursor goes onto the last
        // character.
        cursorPos = textLength < fieldLength ? textLength + 1 : textLength;
        break;
      case scan::home:
        cursorPos = 1;
        break;
      case scan::insert:
        if (cursorPos <= textLength) insertMode = !insertMode;
        return;
      default:
        break;
    }
    insertMode = false;
  }

  void PlaceCursor() {
    machine.MoveCursor(row, column + cursorPos - 1);
    machine.ShowCursor(true);
    machine.SetCursorShape(insertMode ? 0 : 7, 7);
  }

  void Run() {
    // The text is not drawn here, so what the field already holds must be on the screen before the
    // edit starts.
    textLength = static_cast<int>(text.size());
    cursorPos = 1;
    machine.MoveCursor(row, column);
    machine.ShowCursor(true);
    machine.SetCursorShape(7, 7);
    for (;;) {
      WaitKey(machine, key);
      if (key.size() == 1 && (key[0] == keyEnter || key[0] == keyEsc)) {
        if (key[0] == keyEsc) flags.escPressed = 1;
        return;
      }
      if (key.size() == 1) {
        // Unsigned, so that codes from 128 up do not turn negative; they fall outside 32 to 122
        // and are ignored.
        const auto code = static_cast<uint8_t>(key[0]);
        if (code == keyBackspace) {
          Backspace();
        } else if (code >= 32 && code <= 122) {
          Type(key[0]);
        } else if (code == keyDeleteWord) {
          DeleteWord();
        }
      } else if (key.size() == 2 && key[0] == '\0') {
        OnExtendedKey(static_cast<uint8_t>(key[1]));
      }
      const bool ending = key.size() == 1 && key[0] == keyEnter;
      if (cursorPos > fieldLength && !ending) {
        cursorPos = fieldLength;
        ++overflowCount;
      } else {
        overflowCount = 0;
      }
      // Filling the last position overflows once and stays silent. In a field of five, the E of
      // "ABCDE" counts 1; an F then replaces the E, counts 2 and beeps. A key that does not
      // overflow resets the count.
      if (overflowCount >= 2) machine.Beep();
      PlaceCursor();
      if (ending) return;
    }
  }
};

}  // namespace

void EditField(Machine& machine, EditorFlags& flags, FieldPlace place,
               std::string& text, FieldColours colours) {
  // Returns before the flags are cleared, so they keep their earlier values.
  if (place.length < 1) return;
  machine.SetColours(colours.editForeground, colours.editBackground);
  machine.ShowCursor(false);
  flags.escPressed = 0;
  flags.upPressed = 0;
  Edit edit(machine, flags, place.row, place.column, place.length, text);
  edit.Run();
  machine.SetColours(colours.doneForeground, colours.doneBackground);
  machine.ShowCursor(false);
}

}  // namespace vantrel
