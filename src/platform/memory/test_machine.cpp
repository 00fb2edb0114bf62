#include "platform/memory/test_machine.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace vantrel {

namespace fs = std::filesystem;

std::string RowText(const Console& console, int row) {
  std::string text;
  for (int column = 1; column <= screenCols; ++column)
    text += static_cast<char>(console.At(row, column).ch);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TestMachine::TestMachine() : machine(terminal, printer, disk) {
  std::string pattern = (fs::temp_directory_path() / "vantrel-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory");
  root_ = pattern;
  AddDrive('A');
  AddDrive('C');
  disk.SetDefaultDrive('C');
}

TestMachine::~TestMachine() {
  disk.CloseAll();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

fs::path TestMachine::AddDrive(char letter) {
  const fs::path dir = root_ / std::string(1, letter);
  fs::create_directories(dir);
  disk.MapDrive(letter, dir);
  return dir;
}

fs::path TestMachine::DriveDir(char letter) const {
  return root_ / std::string(1, letter);
}

void TestMachine::WriteFile(char letter, const std::string& relativePath,
                            const std::string& bytes) {
  const fs::path file = DriveDir(letter) / relativePath;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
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
  return vantrel::ScreenText(machine.console());
}

uint8_t TestMachine::Attr(int row, int column) const {
  return machine.console().At(row, column).attr;
}

}  // namespace vantrel
