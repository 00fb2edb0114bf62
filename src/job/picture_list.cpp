// The list is found through the screen: each kind's companion files are
// listed invisibly (black on black) and their names read back off rows 2
// on, four to a row in columns of 18, into sets.entries from 1 on; a
// second listing of the picture files marks in sets.pictureFound the
// entries that have one of their own kind. An entry without one is renamed
// to a single \xFF so that the sort puts it last, and the count leaves it
// out. The choice then walks sets.selectedIndex over the entries.
#include "job/picture_list.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "printing/picture_file.h"
#include "recovery/traps.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_lines.h"

namespace vantrel {

namespace {

constexpr const auto& typeTable = pictureSetKinds;

constexpr int listingColumnWidth = 18;
constexpr int maxNameLength = 8;
// The one character of a discarded entry's name, so that the sort puts it
// last.
constexpr char discardedCode = '\xFF';

// The name that the listing shows at screen row r in column group g (0 to
// 3); a blank or a control code ends it.
std::string NameAt(Machine& machine, int row, int group) {
  std::string name;
  const int first = listingColumnWidth * group + 1;
  for (int column = first; static_cast<int>(name.size()) < maxNameLength;
       ++column) {
    const int code = machine.ScreenCharAt(row, column);
    if (code <= 32) break;
    name += static_cast<char>(code);
  }
  return name;
}

// Lists pattern invisibly and hands every name on rows 2 to the last entry
// row to take. Only the names still on the screen at the end count: a long
// listing scrolls the first ones away.
template <class Take>
void ReadListing(Session& session, const std::string& pattern, Take take) {
  Machine& machine = session.machine;
  machine.ClearScreen();
  {
    ArmedTrap listing(session.traps, Trap::Listing);
    machine.ListFiles(pattern);
    if (listing.RecordedError() > 0) return;
  }
  const int lastRow = machine.CursorRow() - 2;
  for (int row = 2; row <= lastRow; ++row) {
    for (int group = 0; group < 4; ++group) {
      std::string name = NameAt(machine, row, group);
      if (!name.empty()) take(std::move(name));
    }
  }
}

// Byte for byte as unsigned values; a text that begins the other is the
// smaller.
bool NameGreater(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
      });
}

}  // namespace

void ListPictureSets(Session& session) {
  Machine& machine = session.machine;
  PictureSetList& sets = session.sets;
  const std::string directory = session.job.drive + session.job.path;
  sets.pictureFound.fill(0);

  machine.SetColours(0, 0);

  for (const PictureSetKind& kind : typeTable) {
    const std::string extension = "." + std::string(kind.pictureExtension);
    ReadListing(session,
                directory + "*." + std::string(kind.companionExtension),
                [&](std::string name) {
                  // The list has no room for more; the rest are not offered.
                  if (sets.setCount >= maxPictureSets) return;
                  ++sets.setCount;
                  sets.entries[sets.setCount] = {std::move(name), extension};
                });
  }

  for (const PictureSetKind& kind : typeTable) {
    const std::string extension = "." + std::string(kind.pictureExtension);
    ReadListing(session, directory + "*." + std::string(kind.pictureExtension),
                [&](const std::string& name) {
                  // A picture file confirms only an entry of its own kind.
                  for (int j = 1; j <= sets.setCount; ++j) {
                    if (sets.pictureFound[j] == 0 &&
                        sets.entries[j].name == name &&
                        sets.entries[j].extension == extension) {
                      sets.pictureFound[j] = 1;
                      return;
                    }
                  }
                });
  }

  int16_t valid = sets.setCount;
  for (int i = 1; i <= sets.setCount; ++i) {
    if (sets.pictureFound[i] == 0) {
      --valid;
      sets.entries[i].name = std::string(1, discardedCode);
    }
  }

  // A plain exchange sort, kept as it is: equal names are never exchanged
  // with each other directly, but a swap can carry one past the other.
  for (int i = 1; i < sets.setCount; ++i) {
    for (int m = i + 1; m <= sets.setCount; ++m) {
      if (NameGreater(sets.entries[i].name, sets.entries[m].name)) {
        std::swap(sets.entries[i], sets.entries[m]);
      }
    }
  }

  sets.setCount = valid;
  machine.SetColours(7, 0);
}

void NoFilesScreen(Session& session) {
  Machine& machine = session.machine;
  machine.ClearScreen();
  WriteLineAt(machine, 12, 20, "NO FILES FOUND ON DISK");
  WriteLineAt(machine, 13, 20, "PRESS ANY KEY TO CONTINUE");
  machine.Beep();
  KeyValue key;
  WaitKey(machine, key);
}

void SelectPictureSet(Session& session) {
  Machine& machine = session.machine;
  PictureSetList& sets = session.sets;
  KeyValue& answer = session.answer;
  sets.selectedIndex = 1;
  answer.clear();

  // Over the hidden listing: only the cells written here become visible.
  const auto line = [&](int row, std::string_view text) {
    WriteLineAt(machine, row, 20, text);
  };
  line(5, "Select Graphic file name");
  line(7, "Press <RETURN>    to select file");
  line(8, "Use  <UP ARROW>   for previous file");
  line(9, "Use <DOWN ARROW>  for next file");
  line(11, "File Name:");

  while (answer != KeyValue(1, keyEnter)) {
    const PictureSetEntry& entry = sets.entries[sets.selectedIndex];
    machine.MoveCursor(12, 20);
    machine.WriteFormatted("\\      \\\\  \\", {entry.name, entry.extension});
    machine.NewLine();
    WaitKey(machine, answer);
    if (answer == session.settings.escapeCode) machine.EndProgram();
    // The last character: the scan code of an extended key, so H and P
    // move as the arrows do.
    const int code = static_cast<unsigned char>(answer.back());
    if (code == scan::up) {
      if (sets.selectedIndex < 2) {
        machine.Beep();
      } else {
        --sets.selectedIndex;
      }
    } else if (code == scan::down) {
      if (sets.setCount <= sets.selectedIndex) {
        machine.Beep();
      } else {
        ++sets.selectedIndex;
      }
    }
  }

  session.job.setName = sets.entries[sets.selectedIndex].name;
  session.job.dataExtension = sets.entries[sets.selectedIndex].extension;
  OpenPictureFile(machine, session.job);
}

}  // namespace vantrel
