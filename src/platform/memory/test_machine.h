// The machine of the tests: scripted keys, the cells, captured printer bytes
// with injected faults, and temporary directories as drives.
#pragma once

#include <filesystem>
#include <string>

#include "platform/disk.h"
#include "platform/machine.h"
#include "platform/memory/capture_printer.h"
#include "platform/memory/memory_terminal.h"

namespace vantrel {

// Row r (1 to 25) of a console as text, trailing blanks removed.
std::string RowText(const Console& console, int row);
// All 25 rows joined by "\n", trailing blanks removed from each.
std::string ScreenText(const Console& console);

class TestMachine {
 public:
  // Drive A: and C: are fresh temporary directories, removed afterwards.
  TestMachine();
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // A directory for another drive letter, created under the temporary root.
  std::filesystem::path AddDrive(char letter);
  // Host directory of a drive.
  std::filesystem::path DriveDir(char letter) const;
  // Writes a host file below a drive's directory (folders made as needed).
  void WriteFile(char letter, const std::string& relativePath,
                 const std::string& bytes);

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
  std::filesystem::path root_;
};

}  // namespace vantrel
