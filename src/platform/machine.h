// The machine the program runs on: console, keyboard, printer and files,
// with the failure rule that every operation follows. An operation that
// fails hands its error number to the failure handler (the armed trap)
// before it returns; the handler asks for the step to be repeated, lets the
// program go on after it, or unwinds with an exception of its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/disk.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "platform/terminal.h"

namespace vantrel {

enum class Verdict { Retry, Ignore };

class FailureHandler {
 public:
  virtual ~FailureHandler() = default;
  virtual Verdict Deliver(int16_t errorNumber) = 0;
};

// Thrown by EndProgram; caught once, where the program run began.
struct ProgramEnd {
  int exitCode = 0;
};

// A failure with no handler to decide on it: a fault of the program, never
// passed over as if ignored.
struct UnarmedFailure : std::logic_error {
  explicit UnarmedFailure(int16_t errorNumber);
};

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
  uint16_t flags = 0;
};

class Machine {
 public:
  Machine(Terminal& terminal, PrinterPort& printer, Disk& disk);

  void SetFailureHandler(FailureHandler* handler) { handler_ = handler; }

  // Runs step (which returns an error number) until it succeeds or the
  // handler says Ignore. True when the step was done.
  template <class Step>
  bool Attempt(Step step) {
    for (;;) {
      const int16_t error = step();
      if (error == 0) return true;
      if (Fail(error) == Verdict::Ignore) return false;
    }
  }
  // Hands one failure to the handler.
  Verdict Fail(int16_t errorNumber);

  // Console.
  void ClearScreen();
  void SetColours(int foreground, int background);
  void MoveCursor(int row, int column);
  void ShowCursor(bool visible);
  void SetCursorShape(int startLine, int stopLine);
  void WriteText(std::string_view text);
  void NewLine();
  void WriteNumber(long long value);
  void WriteFormatted(std::string_view format,
                      std::initializer_list<std::string_view> texts);
  int CursorRow() const;
  int ScreenCharAt(int row, int column);
  void Beep();

  // Video BIOS, screen memory and the display status port.
  void CallInterrupt(int number, Registers& registers);
  uint16_t PeekWord(uint16_t segment, uint16_t byteOffset) const;
  void PokeWord(uint16_t segment, uint16_t byteOffset, uint16_t word);
  uint8_t ReadPort(uint16_t port);
  void DisableInterrupts() { interruptsEnabled_ = false; }
  void EnableInterrupts() { interruptsEnabled_ = true; }
  bool InterruptsEnabled() const { return interruptsEnabled_; }
  // Retrace waits the status port has ended so far.

  // Keyboard. ReadKey never waits; WaitForKeyboard blocks until a key may
  // be there, for the loops that wait for one.
  KeyValue ReadKey();
  void WaitForKeyboard();

  // Printer LPT1:.
  void SetPrinterWidth(int width);
  void PrintText(std::string_view bytes);
  void PrintNewLine();

  // Files.
  void ListFiles(std::string_view pattern);
  // True when the file was opened (false after Ignore).
  bool OpenFile(FileMode mode, int number, std::string_view name,
                int recordLength);
  void DefineFields(int number, std::vector<int> lengths);
  void ReadRecord(int number, long recordNumber);
  std::string Field(int number, int index) const;
  long long FileLength(int number);
  void CloseFile(int number);
  void CloseAllFiles();

  // Closes all files, completes the printer output (PrinterPort::Finish),
  // puts back the cursor of program start, leaves the screen as it is and
  // ends the run with exit code 0.
  [[noreturn]] void EndProgram();
  // Brings the terminal up to date, as at every key wait. Every wait on the
  // printer or a file comes after one, so the user never looks at a stale
  // screen while the program waits.
  void Present();

  const Console& console() const { return console_; }
  Console& console() { return console_; }

 private:
  void SendToPrinter(std::string_view bytes);

  Console console_;
  Terminal& terminal_;
  PrinterPort& printer_;
  Disk& disk_;
  PrinterChannel channel_;
  FailureHandler* handler_ = nullptr;
  bool interruptsEnabled_ = true;
  bool presented_ = false;
  unsigned presentedRevision_ = 0;  // of the console at the last Present
  bool finishingPrinter_ = false;   // EndProgram has begun Finish
  bool retraceShown_ = true;        // so the first read shows no retrace
};

}  // namespace vantrel
