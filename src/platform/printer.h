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
  // Hands over bytes the port holds back; called whenever the program
  // waits for a key, so nothing sits in a buffer while the user types.
  virtual void Flush() {}
  // Waits until every byte has been taken, then lets go of the printer.
  virtual void Close() = 0;
};

class PrinterChannel {
 public:
  void SetWidth(int width) { width_ = width; }
  // The bytes that one PrintText of text sends, line ends of the width rule
  // included, and the column count that follows if it goes through.
  std::string Frame(std::string_view text, int& columnAfter) const;
  int Column() const { return column_; }
  void SetColumn(int column) { column_ = column; }

 private:
  int width_ = 80;
  int column_ = 0;
};

}  // namespace vantrel
