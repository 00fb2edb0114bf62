// The machine of the tests: scripted keys, the cells, captured printer bytes
// with injected faults, and drives in memory with injected failures.
#pragma once

#include <map>
#include <string>

#include "platform/disk.h"
#include "platform/machine.h"
#include "platform/memory/capture_printer.h"
#include "platform/memory/memory_drive.h"
#include "platform/memory/memory_terminal.h"

namespace vantrel {

// Row r (1 to 25) of a console as text, trailing blanks removed.
std::string RowText(const Console& console, int row);
// All 25 rows joined by "\n", trailing blanks removed from each.
std::string ScreenText(const Console& console);

class TestMachine {
 public:
  // Drive A: and C: are empty memory drives; C: is the default drive.
  TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // An empty memory drive for another letter (or in place of one).
  MemoryDrive& AddDrive(char letter);
  MemoryDrive& Drive(char letter);
  // A file below a drive's root, host names joined by "/" (folders made as
  // needed).
  void WriteFile(char letter, const std::string& relativePath,
                 const std::string& bytes);
  void MakeDirectory(char letter, const std::string& relativePath);

  // Row r (1 to 25) as 80 characters; code page 437 bytes as they stand.
  std::string Row(int row) const;
  // All 25 rows joined by "\n", trailing blanks removed from each.
  std::string ScreenText() const;
  uint8_t Attr(int row, int column) const;

  MemoryTerminal terminal;
  CapturePrinter printer;
  Disk disk;
  Machine machine;

 private:
  std::map<char, MemoryDrive*> drives_;  // owned by disk
};

}  // namespace vantrel
