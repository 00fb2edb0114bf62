// Address lists: read in one pass and checked before anything is printed.
//
// Two forms. Blocks: the lines of one address one after another, addresses
// separated by blank lines, lines beginning with "#" left out. Tables: CSV
// or TSV with a header row (the separator given, or else a tab when the
// header's first line has one, a semicolon when it has semicolons and no
// comma, a comma otherwise), fields quoted as in RFC 4180, CR LF or LF line
// ends, a UTF-8 byte-order mark; line templates such as "{first} {last}" make
// the lines of a label from the columns; a row whose fields are all empty, as
// spreadsheets export an empty row, is left out and counted. Either way the
// lines that come out empty are closed up.
//
// The addresses are held in one buffer of their printed text, so a list of
// 100,000 takes a few megabytes; the file itself is read in pieces. A list
// is refused at the first NUL byte, at a line longer than 1 MiB, and past
// the bounds in AddressRules, each ending the reading at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "printing/print_job.h"

namespace vantrel {

// The most lines an address has, the most a label takes.
constexpr int addressLineCount = mostLabelLines;
// Problems listed one by one; the rest are counted.
constexpr int shownProblems = 20;

struct AddressRules {
  std::vector<std::string> lineTemplates;  // empty: blocks of lines
  bool plainLetters = false;  // spell accented letters plainly in ASCII
  bool shorten = false;       // fit long lines (ShortenLine)
  char separator = 0;         // of a table's fields; 0: guessed from its header
  size_t lineWidth = labelTextWidth;  // the most characters of a line
  // The list is held whole, as it is checked before anything is sent: one
  // that goes on past either is refused.
  unsigned long long mostBytes = 1ULL << 30;
  size_t mostAddresses = 10'000'000;
  // A code's data filled from a table's columns as a line is (not closed
  // up, kept whole); empty: no code. codeProblem says why data cannot be
  // printed as the code, or nothing.
  std::string codeTemplate;
  std::function<std::string(std::string_view data)> codeProblem;
};

using AddressLines = std::array<std::string_view, addressLineCount>;

class AddressList {
 public:
  size_t size() const { return sourceLines_.size(); }
  bool empty() const { return sourceLines_.empty(); }
  // Address i (from 0): its lines, closed up, empty ones last.
  AddressLines Lines(size_t i) const;
  // The lines every label of the list is laid out for: the most that an
  // address has, and at least as many as SetLeastLines asked.
  int LineCount() const { return lineCount_; }
  void SetLeastLines(int lines) { lineCount_ = std::max(lineCount_, lines); }
  // The line of the file where address i begins.
  long SourceLine(size_t i) const { return sourceLines_[i]; }

  void Add(long sourceLine, const std::vector<std::string>& lines,
           std::string_view code = {});
  // The code's data of address i; empty when the list has none.
  std::string_view Code(size_t i) const;

  // Line k (from 0) of address i as the list had it, when --shorten
  // changed it; empty otherwise.
  std::string_view Original(size_t i, int k) const;
  // Adds to the address added last.
  void AddOriginal(int k, std::string original);

 private:
  struct Changed {
    size_t address;
    int line;
    std::string original;
  };
  std::vector<Changed> changed_;  // in the order of the addresses
  std::string text_;              // every line of an address followed by "\n"
  std::vector<size_t> starts_;
  std::vector<long> sourceLines_;
  int lineCount_ = 0;
  std::string codeText_;  // the codes one after another
  std::vector<size_t> codeStarts_;
};

struct AddressProblem {
  long line = 0;
  std::string what;
};

struct AddressCheck {
  AddressList addresses;
  // The first shownProblems, and the one that ended the reading early.
  std::vector<AddressProblem> problems;
  long problemCount = 0;
  // Of these, the letters that cannot be printed and --plain-letters
  // spells, and the characters it cannot.
  long plainLetterProblems = 0;
  long unspellableProblems = 0;
  // Table rows of separators alone, left out.
  long blankRows = 0;
  // The separator a table was read with; 0 for blocks, or no header.
  char separator = 0;
};

// Reads and checks the whole list. Each of rules.lineTemplates must have
// passed TemplateProblem.
AddressCheck ReadAddresses(std::istream& in, const AddressRules& rules);

// "FILE:LINE: what is wrong", one a line, and after shownProblems a count.
// A list that looks like a table read as blocks gets the --line that
// would read it.
std::string ProblemReport(std::string_view fileName, const AddressCheck& check);

// Why a line template cannot be used, or empty; option names it.
std::string TemplateProblem(std::string_view lineTemplate,
                            std::string_view option = "--line");

}  // namespace vantrel
