// Screen memory: segments B800 (colour) and B000 (monochrome) both reach
// the one console, a 16-bit word a cell, row by row from the top left
// (byte offset 2 * (80 * row + column), counting from 0), the character
// in the low byte and the attribute in the high byte. The display status
// port 3DA alternates between displaying and in retrace at each read.
#include "platform/machine.h"

#include <string>

namespace vantrel {

namespace {

constexpr uint16_t colourSegment = 0xB800;
constexpr uint16_t monoSegment = 0xB000;
constexpr uint16_t displayStatusPort = 0x3DA;
constexpr int listingEntryWidth = 18;

// Program start's cursor: the last two scan lines of the character cell.
constexpr int startCursorStart = 6;
constexpr int startCursorStop = 7;

std::string EntryText(const DirEntry& entry) {
  std::string text = entry.name;
  text.resize(8, ' ');
  if (entry.extension.empty()) {
    text += "    ";
  } else {
    std::string extension = entry.extension;
    extension.resize(3, ' ');
    text += "." + extension;
  }
  text += entry.directory ? "<DIR> " : "      ";
  return text;
}

}  // namespace

Machine::Machine(Terminal& terminal, PrinterPort& printer, Disk& disk)
    : terminal_(terminal), printer_(printer), disk_(disk) {}

UnarmedFailure::UnarmedFailure(int16_t errorNumber)
    : std::logic_error("error " + std::to_string(errorNumber) +
                       " with no trap armed") {}

Verdict Machine::Fail(int16_t errorNumber) {
  if (handler_ == nullptr) throw UnarmedFailure(errorNumber);
  return handler_->Deliver(errorNumber);
}

void Machine::ClearScreen() { console_.ClearScreen(); }

void Machine::SetColours(int foreground, int background) {
  Attempt([&] { return console_.SetColours(foreground, background); });
}

void Machine::MoveCursor(int row, int column) {
  Attempt([&] { return console_.MoveCursor(row, column); });
}

void Machine::ShowCursor(bool visible) { console_.ShowCursor(visible); }

void Machine::SetCursorShape(int startLine, int stopLine) {
  Attempt([&] { return console_.SetCursorShape(startLine, stopLine); });
}

void Machine::WriteText(std::string_view text) { console_.WriteText(text); }

void Machine::NewLine() { console_.NewLine(); }

void Machine::WriteNumber(long long value) { console_.WriteNumber(value); }

void Machine::WriteFormatted(std::string_view format,
                             std::initializer_list<std::string_view> texts) {
  console_.WriteFormatted(format, texts);
}

int Machine::CursorRow() const { return console_.CursorRow(); }

int Machine::ScreenCharAt(int row, int column) {
  int code = 0;
  Attempt([&] { return console_.ScreenCharAt(row, column, code); });
  return code;
}

void Machine::Beep() { console_.Beep(); }

void Machine::CallInterrupt(int number, Registers& registers) {
  // Only the video BIOS state query is answered: mode, 80 columns, page 0.
  if (number == 0x10 && (registers.ax >> 8) == 0x0F) {
    registers.ax =
        static_cast<uint16_t>(screenCols << 8 | (terminal_.VideoMode() & 0xFF));
    registers.bx &= 0x00FF;
  }
}

uint16_t Machine::PeekWord(uint16_t segment, uint16_t byteOffset) const {
  const int cell = byteOffset / 2;
  if ((segment != colourSegment && segment != monoSegment) ||
      cell >= screenRows * screenCols)
    return 0;
  return console_.CellWord(cell);
}

void Machine::PokeWord(uint16_t segment, uint16_t byteOffset, uint16_t word) {
  const int cell = byteOffset / 2;
  if ((segment != colourSegment && segment != monoSegment) ||
      cell >= screenRows * screenCols)
    return;
  console_.SetCellWord(cell, word);
}

uint8_t Machine::ReadPort(uint16_t port) {
  if (port != displayStatusPort) return 0xFF;
  // Reads alternate between "displaying" and "in retrace", so a wait for the
  // next retrace passes at once.
  retraceShown_ = !retraceShown_;
  return retraceShown_ ? 0x09 : 0x00;
}

KeyValue Machine::ReadKey() { return terminal_.PollKey(); }

void Machine::WaitForKeyboard() {
  Present();
  terminal_.WaitForInput(console_);
}

void Machine::Present() {
  // Called before every printer output: most find nothing new to show.
  if (presented_ && console_.Revision() == presentedRevision_) return;
  terminal_.Present(console_);
  presented_ = true;
  presentedRevision_ = console_.Revision();
}

void Machine::SetPrinterWidth(int width) { channel_.SetWidth(width); }

void Machine::SendToPrinter(std::string_view bytes) {
  Attempt([&] {
    Present();
    int columnAfter = 0;
    const int16_t error =
        printer_.Send(channel_.WithLineBreaks(bytes, columnAfter));
    if (error == 0) channel_.SetColumn(columnAfter);
    return error;
  });
}

void Machine::PrintText(std::string_view bytes) { SendToPrinter(bytes); }

void Machine::PrintNewLine() {
  Attempt([&] {
    Present();
    const int16_t error = printer_.Send("\r\n");
    if (error == 0) channel_.SetColumn(0);
    return error;
  });
}

void Machine::ListFiles(std::string_view pattern) {
  Attempt([&] {
    Present();
    console_.NewLine();
    Listing listing;
    const int16_t error = disk_.List(pattern, listing);
    if (error != 0) return error;
    for (const DirEntry& entry : listing.entries) {
      if ((console_.CursorColumn() - 1) + listingEntryWidth >= screenCols)
        console_.NewLine();
      console_.WriteText(EntryText(entry));
    }
    console_.NewLine();
    console_.WriteNumber(static_cast<long long>(listing.freeBytes));
    console_.WriteText("Bytes free");
    console_.NewLine();
    return int16_t{0};
  });
}

bool Machine::OpenFile(FileMode mode, int number, std::string_view name,
                       int recordLength) {
  return Attempt([&] {
    Present();
    return disk_.Open(number, name, mode, recordLength);
  });
}

void Machine::DefineFields(int number, std::vector<int> lengths) {
  Attempt([&] { return disk_.DefineFields(number, lengths); });
}

void Machine::ReadRecord(int number, long recordNumber) {
  Attempt([&] {
    Present();
    return disk_.ReadRecord(number, recordNumber);
  });
}

std::string Machine::Field(int number, int index) const {
  return disk_.Field(number, index);
}

long long Machine::FileLength(int number) {
  long long length = 0;
  if (!Attempt([&] {
        Present();
        return disk_.FileLength(number, length);
      })) {
    return 0;
  }
  return length;
}

void Machine::CloseFile(int number) { disk_.Close(number); }

void Machine::CloseAllFiles() { disk_.CloseAll(); }

void Machine::EndProgram() {
  disk_.CloseAll();
  // The run's printer output is completed as a last step, under the trap:
  // Retry completes it again, and Quit (EndProgram once more, from the
  // box) ends without it.
  // goto Main menu from the box leaves the run going, to be finished at
  // its next end.
  if (!finishingPrinter_) {
    struct Finishing {
      bool& flag;
      explicit Finishing(bool& f) : flag(f) { flag = true; }
      ~Finishing() { flag = false; }
    } finishing(finishingPrinter_);
    Attempt([&] {
      Present();
      return printer_.Finish();
    });
  }
  console_.SetCursorShape(startCursorStart, startCursorStop);
  console_.ShowCursor(true);
  terminal_.Present(console_);
  throw ProgramEnd{0};
}

}  // namespace vantrel
