// The printer channel LPT1: a raw byte stream with a column count and a line
// width. One output (one PrintText or PrintNewLine) reaches the port as one
// piece, so a failed output can be sent again whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Sends all bytes of one output; 0, or 24 time-out, 27 out of paper,
  // 57 I/O error. Bytes may have reached the printer before a failure.
  virtual int16_t Send(std::string_view bytes) = 0;
  // Completes the run's output (a file synced and closed, a spooled job
  // handed to its command, a rendered file put in place); 0, or an error
  // number as for Send. Called under the armed trap when the program ends,
  // so Retry calls it again; a Send after it starts a new run.
  virtual int16_t Finish() = 0;
  // Lets go of the printer without completing the run, giving it at most
  // waitMs to take what it holds: for a run ended by a signal, or ended
  // without its Finish (Quit in the box at the end).
  virtual void CloseWithin(int waitMs) = 0;
  // Lets go of the printer at once, finished or not.
  void Close() { CloseWithin(0); }

  // False when bytes of the run were sent and the run was not completed
  // by Finish: the program must not end as a success.
  virtual bool Completed() const = 0;
  // One line for standard error after the run: where the bytes went, or
  // why the printer could not be used. Empty when there is nothing to say.
  virtual std::string Report() const = 0;

  // Of the bytes of the outputs that went through, how many at their end
  // the printer is not known to have taken: those a FIFO's reader has not
  // read yet. 0 for a printer that takes what it is given.
  virtual unsigned long long PendingBytes() const { return 0; }

  // True when a print command was still at work on the run's job when the
  // printer was let go: the job may yet print, so sending it again could
  // print it twice.
  virtual bool MayStillPrint() const { return false; }

  // After an unfinished run was let go: true when nothing of it was kept
  // (a rendered file that was not made), so that the run must be sent
  // again from its beginning.
  virtual bool RunLost() const { return false; }
  // The file the run was rendered into, when it was made (also when the
  // run was let go unfinished): a run that goes on must not take its name.
  virtual std::string MadeFile() const { return {}; }
};

class PrinterChannel {
 public:
  void SetWidth(int width) { width_ = width; }
  // The bytes that one PrintText of text sends, line ends of the width rule
  // included, and the column count that follows if it goes through.
  std::string WithLineBreaks(std::string_view text, int& columnAfter) const;
  int Column() const { return column_; }
  void SetColumn(int column) { column_ = column; }

 private:
  int width_ = 80;
  int column_ = 0;
};

}  // namespace vantrel
