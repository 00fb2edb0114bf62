// The records that live for the whole program run, held in one place and
// passed down to the job flow.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/keys.h"
#include "platform/machine.h"
#include "printing/print_job.h"
#include "recovery/error_box.h"
#include "recovery/traps.h"
#include "toolkit/line_editor.h"
#include "toolkit/screen_access.h"

namespace vantrel {

constexpr int maxPictureSets = 112;

struct PictureSetEntry {
  std::string name;       // base name, upper case
  std::string extension;  // ".DAT" or ".SHP"
};

struct PictureSetList {
  std::array<PictureSetEntry, maxPictureSets + 1> entries{};  // 1 to 112
  std::array<int16_t, maxPictureSets + 1> pictureFound{};
  int16_t setCount = 0;
  int16_t selectedIndex = 0;
};

struct Session {
  explicit Session(Machine& m) : machine(m), traps(m, screen, boxCells) {}

  Machine& machine;
  ScreenAccess screen;
  ErrorBoxCells boxCells;
  ErrorTraps traps;
  EditorFlags editor;
  PrinterSettings settings;
  PrintJob job;
  PictureSetList sets;
  KeyValue answer;  // last key or typed answer of the list and questions
};

}  // namespace vantrel
