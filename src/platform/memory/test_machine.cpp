/*
 * Joins a Machine to a terminal, printer and disk in memory, and reads its cells back as text. The
 * disk owns the drives, while drives_ keeps plain pointers for reaching them by letter.
 */
#include "platform/memory/test_machine.h"

#include <memory>

namespace vantrel {

std::string RowText(const Console& console, int row) {
  std::string text;
  for (int column = 1; column <= screenCols; ++column)
    text += static_cast<char>(console.At(row, column).ch);
  // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TestMachine::TestMachine() : machine(terminal, printer, disk) {
  AddDrive('A');
  AddDrive('C');
  disk.SetDefaultDrive('C');
}

MemoryDrive& TestMachine::AddDrive(char letter) {
  auto drive = std::make_unique<MemoryDrive>();
  // Taken before the move, which leaves drive null.
  MemoryDrive& added = *drive;
  disk.MapDrive(letter, std::move(drive));
  drives_[letter] = &added;
  return added;
}

// A letter that was never added throws std::out_of_range.
MemoryDrive& TestMachine::Drive(char letter) { return *drives_.at(letter); }

void TestMachine::WriteFile(char letter, const std::string& relativePath,
                            const std::string& bytes) {
  Drive(letter).AddFile(relativePath, bytes);
}

void TestMachine::MakeDirectory(char letter, const std::string& relativePath) {
  Drive(letter).AddDirectory(relativePath);
}

std::string TestMachine::Row(int row) const {
  std::string text;
  for (int column = 1; column <= screenCols; ++column)
    text += static_cast<char>(machine.console().At(row, column).ch);
  return text;
}

std::string ScreenText(const Console& console) {
  std::string text;
  for (int row = 1; row <= screenRows; ++row) {
    text += RowText(console, row);
    if (row < screenRows) text += '\n';
  }
  return text;
}

std::string TestMachine::ScreenText() const {
  // The qualifier is needed because the member of the same name hides the free function.
  return vantrel::ScreenText(machine.console());
}

uint8_t TestMachine::Attr(int row, int column) const {
  return machine.console().At(row, column).attr;
}

}  // namespace vantrel
