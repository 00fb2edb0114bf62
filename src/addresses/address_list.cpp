// The list is one string, text_: every address as its lines, each ended by
// "\n"; starts_ holds where each address begins and sourceLines_
// the line of the file it came from. A line changed on the way in (by
// --shorten or plain letters) keeps its original in changed_, in address
// order, found by a binary search. A table record is read by RecordParser,
// a field at a time: outside quotes, inside quotes (where a line break or
// a doubled quote belongs to the field), and closed (after the closing
// quote, where only blanks may follow before the separator).
#include "addresses/address_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <unordered_map>
#include <utility>

#include "addresses/shorten.h"
#include "letters/label_text.h"
#include "platform/ascii.h"
#include "platform/plain_letters.h"
#include "platform/plural.h"
#include "platform/utf8.h"

namespace vantrel {

namespace {

constexpr size_t readPiece = 64 * 1024;
// A physical line longer than this ends the reading: no address comes near
// it, and what follows it cannot be trusted.
constexpr size_t longestLine = 1024 * 1024;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// A message quotes at most this much of a line.
constexpr size_t quotedLength = 80;

// The physical lines of a file, read a piece at a time; LF or CR LF ends a
// line.
class LineReader {
 public:
  enum class Got { End, Line, TooLong, Binary, TooMuch };

  LineReader(std::istream& in, unsigned long long mostBytes)
      : in_(in), mostBytes_(mostBytes) {}

  // The next line without its end. TooLong: the line goes on past
  // longestLine; Binary: line holds what came before a NUL byte; TooMuch:
  // the file goes on past mostBytes. Nothing more is read after those.
  Got Next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ >= buffer_.size()) {
        if (read_ >= mostBytes_) return Got::TooMuch;
        if (!Fill()) break;
      }
      any = true;
      const char* start = buffer_.data() + pos_;
      const size_t left = buffer_.size() - pos_;
      const char* end =
          static_cast<const char*>(std::memchr(start, '\n', left));
      size_t take = end != nullptr ? static_cast<size_t>(end - start) : left;
      if (const void* nul = std::memchr(start, '\0', take)) {
        line.append(start, static_cast<const char*>(nul) - start);
        return Got::Binary;
      }
      if (take > longestLine - line.size()) return Got::TooLong;
      line.append(start, take);
      pos_ += take;
      if (end != nullptr) {
        ++pos_;
        break;
      }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any ? Got::Line : Got::End;
  }

 private:
  bool Fill() {
    buffer_.resize(readPiece);
    in_.read(buffer_.data(), static_cast<std::streamsize>(readPiece));
    buffer_.resize(static_cast<size_t>(in_.gcount()));
    read_ += buffer_.size();
    pos_ = 0;
    return !buffer_.empty();
  }

  std::istream& in_;
  unsigned long long mostBytes_;
  std::string buffer_;
  size_t pos_ = 0;
  unsigned long long read_ = 0;
};

std::string CodeName(char32_t code) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

std::string ControlProblem(char32_t code) {
  return "the control character " + CodeName(code) +
         (code == '\t' ? " (a tab)" : "") + " cannot be printed";
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// The characters of a line that cannot be printed, each named once.
struct Refused {
  std::vector<std::string> spellable, spellings, others;
  std::vector<char32_t> codes;

  // False when code was named already.
  bool Mark(char32_t code) {
    if (std::find(codes.begin(), codes.end(), code) != codes.end())
      return false;
    codes.push_back(code);
    return true;
  }

  void Add(std::string_view bytes, char32_t code) {
    if (!Mark(code)) return;
    const std::string shown =
        "'" + std::string(bytes) + "' (" + CodeName(code) + ")";
    const std::string_view plain = PlainSpelling(code);
    if (plain.empty()) {
      others.push_back(shown);
    } else {
      spellable.push_back(shown);
      spellings.push_back("\"" + std::string(plain) + "\"");
    }
  }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Text in double quotes, cut to quotedLength characters.
std::string Quoted(std::string_view text) {
  if (text.size() <= quotedLength) return "\"" + std::string(text) + "\"";
  size_t cut = quotedLength;
  while (cut > 0 && IsUtf8Continuation(text[cut])) {
    --cut;  // not inside a UTF-8 sequence
  }
  return "\"" + std::string(text.substr(0, cut)) + "...\"";
}

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), IsBlank);
}

class Reader {
 public:
  Reader(std::istream& in, const AddressRules& rules, AddressCheck& check)
      : lines_(in, rules.mostBytes), rules_(rules), check_(check) {}

  // The next physical line, checked as UTF-8 (bad bytes become "?" once
  // they are reported); false after the last, or once the reading ended
  // early with its cause reported.
  bool NextLine() {
    if (stopped_) return false;
    const LineReader::Got got = lines_.Next(line_);
    if (got == LineReader::Got::End) return false;
    ++lineNumber_;
    if (got != LineReader::Got::Line) {
      Stop(got);
      return false;
    }
    if (lineNumber_ == 1 && line_.starts_with(byteOrderMark)) {
      line_.erase(0, byteOrderMark.size());
    }
    // Old Macintosh line ends: the whole file would be one line.
    if (const size_t cr = line_.find('\r'); cr != std::string::npos) {
      Stop(lineNumber_,
           "a line ends in CR alone (byte " + std::to_string(cr + 1) +
               " of the line); save the list with LF or CR LF line ends");
      return false;
    }
    bool reported = false;
    for (size_t pos = 0; pos < line_.size();) {
      const Utf8Char decoded = DecodeUtf8(std::string_view(line_).substr(pos));
      if (decoded.valid()) {
        pos += decoded.length;
        continue;
      }
      if (!reported) {
        char what[96];
        std::snprintf(what, sizeof what,
                      "not valid UTF-8 (byte %02X at byte %zu of the line); "
                      "save the list as UTF-8",
                      static_cast<unsigned char>(line_[pos]), pos + 1);
        Problem(lineNumber_, what);
        reported = true;
      }
      line_[pos++] = '?';
    }
    if (!IsBlankLine(line_)) sawText_ = true;
    return true;
  }

  // shown: listed even past shownProblems, for the cause that ends the
  // reading.
  void Problem(long line, std::string what, bool shown = false) {
    ++check_.problemCount;
    if (shown || check_.problems.size() < static_cast<size_t>(shownProblems)) {
      check_.problems.push_back({line, std::move(what)});
    }
  }

  // Checks one address (its lines with their line numbers, empty ones
  // already left out) and keeps it when it can be printed.
  // lineCount: the address's lines when only the first of them are given.
  void Address(long firstLine,
               const std::vector<std::pair<long, std::string>>& lines,
               size_t lineCount = 0, std::string_view code = {}) {
    if (stopped_) return;
    lineCount = std::max(lineCount, lines.size());
    if (check_.addresses.size() >= rules_.mostAddresses) {
      Stop(firstLine, "the list holds more than " +
                          std::to_string(rules_.mostAddresses) +
                          " addresses, more than one run holds; split it");
      return;
    }
    if (lineCount > addressLineCount) {
      Problem(lines[addressLineCount].first,
              "the address has " + std::to_string(lineCount) +
                  " lines; a label takes at most " +
                  std::to_string(addressLineCount));
      return;
    }
    spelled_.clear();
    changed_.clear();
    bool good = true;
    for (const auto& [number, text] : lines) {
      std::string out;
      if (!Spell(number, text, spelled_.empty(), out)) good = false;
      spelled_.push_back(std::move(out));
    }
    if (good && check_.problemCount == 0) {
      check_.addresses.Add(firstLine, spelled_, code);
      for (auto& [k, original] : changed_) {
        check_.addresses.AddOriginal(k, std::move(original));
      }
    }
  }

  std::string& line() { return line_; }
  void BlankRow() { ++check_.blankRows; }
  long lineNumber() const { return lineNumber_; }
  bool sawText() const { return sawText_; }
  // The reading ended early; the cause is the problem reported last.
  bool stopped() const { return stopped_; }
  // Ends the reading with its cause.
  void Stop(long line, std::string what) {
    stopped_ = true;
    Problem(line, std::move(what), true);
  }

 private:
  void Stop(LineReader::Got got) {
    if (got == LineReader::Got::TooLong) {
      Stop(lineNumber_, "line longer than 1 MiB");
    } else if (got == LineReader::Got::Binary) {
      Stop(lineNumber_, "a NUL byte (byte " + std::to_string(line_.size() + 1) +
                            " of the line): this is not a text file");
    } else {
      const unsigned long long mib = rules_.mostBytes >> 20;
      Stop(lineNumber_,
           "the list goes on past " +
               (mib % 1024 == 0 ? std::to_string(mib / 1024) + " GiB"
                                : std::to_string(mib) + " MiB") +
               ", more than one run holds; split it");
    }
  }

  // The line as it goes on the label, judged as --plain-letters would
  // spell it as well, so that one pass names every problem.
  bool Spell(long number, std::string_view text, bool nameLine,
             std::string& out) {
    std::string plain;  // as --plain-letters spells it
    Refused refused;
    bool good = true;
    for (size_t pos = 0; pos < text.size();) {
      if (text[pos] >= 0x20 && text[pos] < 0x7F) {  // ASCII prints as it is
        out += text[pos];
        plain += text[pos++];
        continue;
      }
      Utf8Char decoded = DecodeUtf8(text.substr(pos));
      if (!decoded.valid())
        decoded = {'?', 1, Utf8Status::Valid};  // reported already
      const std::string_view bytes = text.substr(pos, decoded.length);
      pos += decoded.length;
      const std::string_view spelling = PlainSpelling(decoded.code);
      // Printed as the letter itself, unless --plain-letters spells it.
      if (HowPrinted(decoded.code) != LabelGlyph::None &&
          !(rules_.plainLetters && !spelling.empty())) {
        out += bytes;
        plain += spelling.empty() ? bytes : spelling;
        continue;
      }
      if (!spelling.empty()) {
        plain += spelling;
        if (rules_.plainLetters) {
          out += spelling;
          continue;
        }
      } else {
        plain += '?';  // one character on the label, whatever it is
      }
      good = false;
      if (decoded.code < 0x20 ||
          (decoded.code >= 0x7F && decoded.code <= 0x9F)) {
        if (refused.Mark(decoded.code))
          Problem(number, ControlProblem(decoded.code));
      } else {
        refused.Add(bytes, decoded.code);
      }
    }
    if (!refused.spellable.empty()) {
      const bool one = refused.spellable.size() == 1;
      Problem(number, Listed(refused.spellable) + " cannot be printed; " +
                          "--plain-letters spells " + (one ? "it " : "them ") +
                          Listed(refused.spellings));
      ++check_.plainLetterProblems;
    }
    if (!refused.others.empty()) {
      Problem(number, Listed(refused.others) +
                          " cannot be printed: the printer has no such "
                          "character, and vantrel draws none for it");
      ++check_.unspellableProblems;
    }
    // The length as the line would be printed once its letters are put
    // right.
    std::string& judged = good ? out : plain;
    const std::string original = judged;
    const size_t width = rules_.lineWidth;
    if (rules_.shorten) judged = ShortenLine(judged, nameLine, width);
    const size_t characters = CodePointCount(judged);
    if (characters > width) {
      std::string what = Quoted(judged);
      if (judged != original)
        what += " (shortened from " + Quoted(original) + ")";
      what += " has " + std::to_string(characters) + " characters";
      if (!good && !refused.spellable.empty())
        what += " as --plain-letters spells it";
      what += "; a label line takes at most " + std::to_string(width);
      if (!rules_.shorten) {
        if (const std::string fitted = ShortenLine(judged, nameLine, width);
            CodePointCount(fitted) <= width) {
          what += "; --shorten makes it " + Quoted(fitted);
        }
      }
      Problem(number, what);
      return false;
    }
    if (good && judged != original) {
      changed_.emplace_back(static_cast<int>(spelled_.size()),
                            std::string(text));
    }
    return good;
  }

  LineReader lines_;
  const AddressRules& rules_;
  AddressCheck& check_;
  std::string line_;
  long lineNumber_ = 0;
  bool sawText_ = false;
  bool stopped_ = false;
  std::vector<std::string> spelled_;
  std::vector<std::pair<int, std::string>> changed_;  // of one address
};

// A line template: literal text and the columns put between it.
struct Segment {
  std::string literal;
  std::string column;  // empty for literal text alone
  int index = -1;      // the column's place in the header
};

std::vector<Segment> Segments(std::string_view lineTemplate) {
  std::vector<Segment> segments(1);
  for (size_t pos = 0; pos < lineTemplate.size();) {
    const size_t open = lineTemplate.find('{', pos);
    segments.back().literal += lineTemplate.substr(pos, open - pos);
    if (open == std::string_view::npos) break;
    // An unclosed { (which TemplateProblem refuses) names the rest.
    const size_t close =
        std::min(lineTemplate.find('}', open), lineTemplate.size());
    segments.back().column = lineTemplate.substr(open + 1, close - open - 1);
    segments.emplace_back();
    pos = close + 1;
  }
  return segments;
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(
      text.substr(first, text.find_last_not_of(" \t") + 1 - first));
}

std::string MatchKey(std::string_view name) {
  return AsciiLower(Trimmed(name));
}

// Blanks and tabs in a run become one blank; none at either end.
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (IsBlank(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

char Separator(std::string_view headerLine) {
  if (headerLine.find('\t') != std::string_view::npos) return '\t';
  if (headerLine.find(';') != std::string_view::npos &&
      headerLine.find(',') == std::string_view::npos) {
    return ';';
  }
  return ',';
}

// Fields of one record, which a quoted line break carries over several
// physical lines.
class RecordParser {
 public:
  explicit RecordParser(Reader& reader) : reader_(reader) {}

  // Takes the reader's current line; true when it ends a record.
  bool Feed(char separator) {
    const std::string& line = reader_.line();
    const long number = reader_.lineNumber();
    if (!inRecord_) {
      inRecord_ = true;
      recordLine_ = number;
      fields_.clear();
      field_.clear();
      quoted_ = closed_ = false;
    } else {
      // A quote left open would gather the rest of the file.
      if (field_.size() > longestLine) {
        reader_.Stop(quoteLine_,
                     "the field quoted here runs on past 1 MiB; "
                     "is its closing quote missing?");
        return false;
      }
      field_ += '\n';
    }
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (inQuotes_) {
        if (c != '"') {
          field_ += c;
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          field_ += '"';
          ++i;
        } else {
          inQuotes_ = false;
          closed_ = true;
        }
      } else if (c == separator) {
        fields_.push_back(std::move(field_));
        field_.clear();
        quoted_ = closed_ = false;
      } else if (c == '"' && field_.empty() && !quoted_) {
        inQuotes_ = quoted_ = true;
        quoteLine_ = number;
      } else if (closed_) {
        if (!IsBlank(c) && !textAfterQuote_) {
          reader_.Problem(number, "text after the closing quote of a field");
          textAfterQuote_ = true;
        }
      } else {
        field_ += c;
      }
    }
    textAfterQuote_ = false;
    if (inQuotes_) return false;
    fields_.push_back(std::move(field_));
    field_.clear();
    inRecord_ = false;
    return true;
  }

  // At the end of the file.
  void Finish() {
    if (inQuotes_ && !reader_.stopped()) {
      reader_.Problem(quoteLine_, "the quote opened here is never closed");
    }
  }

  const std::vector<std::string>& fields() const { return fields_; }
  long recordLine() const { return recordLine_; }

 private:
  Reader& reader_;
  std::vector<std::string> fields_;
  std::string field_;
  bool inRecord_ = false, inQuotes_ = false, quoted_ = false, closed_ = false;
  bool textAfterQuote_ = false;
  long recordLine_ = 0, quoteLine_ = 0;
};

// The header's named columns for a message, as many as a quote holds.
std::string ColumnList(const std::vector<std::string>& header) {
  std::string list;
  bool cut = false;
  for (const std::string& column : header) {
    const std::string name = Trimmed(column);
    if (name.empty()) continue;
    if (list.size() + name.size() + 2 > quotedLength) {
      cut = true;
      break;
    }
    if (!list.empty()) list += ", ";
    list += name;
  }
  const std::string count = std::to_string(header.size()) + " columns";
  if (list.empty()) return count + ", none named";
  return cut ? list + ", ... (" + count + ")" : list;
}

// Two columns whose names differ only in case: a template could reach only
// the first.
void CheckColumnNames(Reader& reader, long line,
                      const std::vector<std::string>& header) {
  std::unordered_map<std::string, size_t> seen;
  for (size_t i = 0; i < header.size(); ++i) {
    const std::string folded = MatchKey(header[i]);
    if (folded.empty()) continue;  // spreadsheets leave unnamed columns
    const auto [first, isNew] = seen.emplace(folded, i);
    if (isNew) continue;
    reader.Problem(line,
                   "columns " + std::to_string(first->second + 1) + " and " +
                       std::to_string(i + 1) + " are both " + "named " +
                       Quoted(Trimmed(header[first->second])) +
                       (Trimmed(header[first->second]) == Trimmed(header[i])
                            ? ""
                            : " and " + Quoted(Trimmed(header[i]))) +
                       "; give each column a name of its own");
  }
}

// The header's columns, blank ones left out; separator 0: guessed.
std::vector<std::string> HeaderColumns(std::string_view header,
                                       char separator) {
  if (separator == 0) separator = Separator(header);
  std::vector<std::string> columns;
  for (size_t pos = 0; pos <= header.size();) {
    const size_t end = std::min(header.find(separator, pos), header.size());
    std::string column = Trimmed(header.substr(pos, end - pos));
    if (column.size() >= 2 && column.front() == '"' && column.back() == '"')
      column = column.substr(1, column.size() - 2);
    if (!column.empty() && column.find_first_of("{}'") == std::string::npos)
      columns.push_back(std::move(column));
    pos = end + 1;
  }
  return columns;
}

// What a column holds, as far as its common names in a few languages tell.
enum class ColumnRole { Unknown, Street, Place, Country };

ColumnRole RoleOf(std::string_view column) {
  std::string key;
  for (const char c : AsciiLower(column)) {
    if (c != ' ' && c != '_' && c != '-' && c != '.') key += c;
  }
  static constexpr std::string_view streets[] = {
      "street",      "streetaddress", "address", "address1", "addressline1",
      "stra\u00dfe", "strasse",       "str",     "adresse",  "rue",
      "via",         "calle",         "straat",  "road"};
  // A town and its code are one line, in whichever order the header has.
  static constexpr std::string_view places[] = {
      "zip",          "zipcode",  "postcode",   "postalcode", "plz",
      "postleitzahl", "cp",       "codepostal", "cap",        "npa",
      "town",         "city",     "ort",        "wohnort",    "stadt",
      "ville",        "localite", "citta",      "ciudad",     "plaats",
      "woonplaats"};
  static constexpr std::string_view countries[] = {"country", "land", "pays",
                                                   "paese",   "pais", "staat"};
  const auto among = [&key](const auto& names) {
    return std::find(std::begin(names), std::end(names), key) !=
           std::end(names);
  };
  if (among(streets)) return ColumnRole::Street;
  if (among(places)) return ColumnRole::Place;
  if (among(countries)) return ColumnRole::Country;
  return ColumnRole::Unknown;
}

// --line options for the columns of a header, in the header's order. When
// the names tell where the town begins: the columns before the street on
// the first line (a name), from the street on the second, the town, its
// code and a country after them on the last, and the columns after those
// (a telephone number) left out. Otherwise by place: the first two on the
// first line, the last two on the last, those between on the second.
std::string ReadyLines(const std::vector<std::string>& columns) {
  const size_t n = columns.size();
  std::vector<std::pair<size_t, size_t>> lines;  // [first, last) of columns
  std::vector<ColumnRole> roles;
  for (const std::string& column : columns) roles.push_back(RoleOf(column));
  size_t place = n, street = n, end = n;
  for (size_t i = n; i-- > 0;) {
    if (roles[i] == ColumnRole::Place) place = i;
  }
  for (size_t i = place; i-- > 0;) {
    if (roles[i] == ColumnRole::Street) street = i;
  }
  if (street == n && place > 0) street = place - 1;
  for (size_t i = place; i < n; ++i) {
    if (roles[i] == ColumnRole::Place || roles[i] == ColumnRole::Country)
      end = i + 1;
  }
  if (n <= 3) {
    for (size_t i = 0; i < n; ++i) lines.emplace_back(i, i + 1);
  } else if (place < n && street > 0) {
    lines = {{0, street}, {street, place}, {place, end}};
  } else if (n == 4) {
    lines = {{0, 2}, {2, 3}, {3, 4}};
  } else {
    lines = {{0, 2}, {2, n - 2}, {n - 2, n}};
  }
  std::string text;
  for (const auto& [first, last] : lines) {
    std::string line;
    for (size_t i = first; i < last; ++i) {
      if (!line.empty()) line += ' ';
      line += "{" + columns[i] + "}";
    }
    text += (text.empty() ? "--line '" : " --line '") + line + "'";
  }
  return text;
}

bool LooksLikeHeader(std::string_view line, char separator) {
  return line.find_first_of(",;\t") != std::string_view::npos &&
         HeaderColumns(line, separator).size() >= 2;
}

void ReadBlocks(Reader& reader, const AddressRules& rules) {
  const char separator = rules.separator;
  // The lines past the first one too many are only counted, so a list
  // without blank lines is not held line by line.
  std::vector<std::pair<long, std::string>> block;
  size_t blockLines = 0;
  long firstLine = 0;
  bool firstBlock = true;
  auto endBlock = [&] {
    // A table read as blocks is one block under its header, refused for
    // its length.
    const bool refused =
        blockLines > addressLineCount ||
        std::any_of(block.begin(), block.end(), [&rules](const auto& line) {
          return CodePointCount(line.second) > rules.lineWidth;
        });
    if (firstBlock && block.size() >= 2 && refused &&
        LooksLikeHeader(block.front().second, separator)) {
      const std::vector<std::string> columns =
          HeaderColumns(block.front().second, separator);
      reader.Problem(firstLine,
                     "this looks like a table with a header row (its "
                     "columns: " +
                         ColumnList(columns) +
                         "); a table needs --line for each line of the "
                         "label, for example " +
                         ReadyLines(columns));
    } else if (!block.empty()) {
      reader.Address(firstLine, block, blockLines);
    }
    if (!block.empty()) firstBlock = false;
    block.clear();
    blockLines = 0;
  };
  while (reader.NextLine()) {
    std::string& line = reader.line();
    if (line.starts_with('#')) continue;
    if (IsBlankLine(line)) {
      endBlock();
      continue;
    }
    while (IsBlank(line.back())) line.pop_back();
    if (block.empty()) firstLine = reader.lineNumber();
    if (++blockLines <= addressLineCount + 1) {
      block.emplace_back(reader.lineNumber(), std::move(line));
    }
  }
  endBlock();
}

// Returns the separator the table was read with; 0 if there was no header.
char ReadTable(Reader& reader, const AddressRules& rules) {
  RecordParser parser(reader);
  std::vector<std::vector<Segment>> templates;
  for (const std::string& lineTemplate : rules.lineTemplates) {
    templates.push_back(Segments(lineTemplate));
  }
  // The code's template is matched to the header with the lines'.
  const bool withCode = !rules.codeTemplate.empty();
  if (withCode) templates.push_back(Segments(rules.codeTemplate));
  const size_t lineTemplates = rules.lineTemplates.size();
  char separator = 0;
  size_t headerSize = 0;
  bool usable = true;
  std::vector<std::pair<long, std::string>> lines;
  while (reader.NextLine()) {
    if (separator == 0) {
      if (IsBlankLine(reader.line())) continue;
      separator =
          rules.separator != 0 ? rules.separator : Separator(reader.line());
    }
    if (!parser.Feed(separator)) continue;
    const std::vector<std::string>& fields = parser.fields();
    if (headerSize == 0) {
      headerSize = fields.size();
      CheckColumnNames(reader, parser.recordLine(), fields);
      for (std::vector<Segment>& segments : templates) {
        for (Segment& segment : segments) {
          if (segment.column.empty()) continue;
          const std::string wanted = MatchKey(segment.column);
          for (size_t i = 0; i < fields.size() && segment.index < 0; ++i) {
            if (MatchKey(fields[i]) == wanted)
              segment.index = static_cast<int>(i);
          }
          if (segment.index < 0) {
            reader.Problem(parser.recordLine(),
                           "the header has no column " +
                               Quoted(segment.column) +
                               " (its columns: " + ColumnList(fields) + ")");
            usable = false;
          }
        }
      }
      continue;
    }
    // A blank line among the rows, as before the header.
    if (fields.size() == 1 && IsBlankLine(fields[0])) continue;
    if (std::all_of(fields.begin(), fields.end(),
                    [](const std::string& field) { return field.empty(); })) {
      reader.BlankRow();
      continue;
    }
    if (fields.size() != headerSize) {
      reader.Problem(parser.recordLine(),
                     "this row has " + Plural(fields.size(), "field") +
                         "; the header has " + std::to_string(headerSize));
      continue;
    }
    if (!usable) continue;
    lines.clear();
    std::string code;
    for (size_t t = 0; t < templates.size(); ++t) {
      std::string text;
      for (const Segment& segment : templates[t]) {
        text += segment.literal;
        if (segment.index >= 0) text += fields[segment.index];
      }
      if (t == lineTemplates) {
        code = std::move(text);
        continue;
      }
      // A line break inside a field starts a line of its own.
      size_t start = 0;
      for (;;) {
        const size_t end = text.find('\n', start);
        std::string line =
            CollapseBlanks(std::string_view(text).substr(start, end - start));
        if (!line.empty())
          lines.emplace_back(parser.recordLine(), std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
    if (lines.empty()) {
      reader.Problem(parser.recordLine(),
                     "this row gives a label with no text");
      continue;
    }
    if (withCode && rules.codeProblem) {
      if (std::string problem = rules.codeProblem(code); !problem.empty()) {
        reader.Problem(parser.recordLine(), std::move(problem));
        continue;
      }
    }
    reader.Address(parser.recordLine(), lines, 0, code);
  }
  parser.Finish();
  return separator;
}

}  // namespace

AddressLines AddressList::Lines(size_t i) const {
  AddressLines lines;
  const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
  for (size_t start = starts_[i], k = 0; start < end; ++k) {
    const size_t lineEnd = text_.find('\n', start);
    lines[k] = std::string_view(text_).substr(start, lineEnd - start);
    start = lineEnd + 1;
  }
  return lines;
}

void AddressList::Add(long sourceLine, const std::vector<std::string>& lines,
                      std::string_view code) {
  if (!code.empty()) {
    // The addresses before had no code.
    codeStarts_.resize(starts_.size(), codeText_.size());
    codeStarts_.push_back(codeText_.size());
    codeText_ += code;
  }
  starts_.push_back(text_.size());
  sourceLines_.push_back(sourceLine);
  for (const std::string& line : lines) {
    text_ += line;
    text_ += '\n';
  }
  SetLeastLines(static_cast<int>(lines.size()));
}

std::string_view AddressList::Code(size_t i) const {
  if (i >= codeStarts_.size()) return {};
  const size_t end =
      i + 1 < codeStarts_.size() ? codeStarts_[i + 1] : codeText_.size();
  return std::string_view(codeText_).substr(codeStarts_[i],
                                            end - codeStarts_[i]);
}

std::string_view AddressList::Original(size_t i, int k) const {
  const auto at = std::lower_bound(
      changed_.begin(), changed_.end(), std::pair(i, k),
      [](const Changed& changed, const std::pair<size_t, int>& wanted) {
        return std::pair(changed.address, changed.line) < wanted;
      });
  if (at == changed_.end() || at->address != i || at->line != k) return {};
  return at->original;
}

void AddressList::AddOriginal(int k, std::string original) {
  changed_.push_back({sourceLines_.size() - 1, k, std::move(original)});
}

AddressCheck ReadAddresses(std::istream& in, const AddressRules& rules) {
  AddressCheck check;
  Reader reader(in, rules, check);
  if (rules.lineTemplates.empty()) {
    ReadBlocks(reader, rules);
  } else {
    check.separator = ReadTable(reader, rules);
    // Its labels are laid out for a line of each template, as the entry
    // screen's for its three fields, whatever comes out empty.
    check.addresses.SetLeastLines(static_cast<int>(rules.lineTemplates.size()));
  }
  if (reader.stopped()) {
    // The cause is reported; what was not read proves nothing.
  } else if (!reader.sawText()) {
    reader.Problem(1, "the file is empty");
  } else if (check.problemCount == 0 && check.addresses.empty()) {
    reader.Problem(reader.lineNumber(), "no addresses in the file");
  }
  if (check.problemCount > 0) check.addresses = AddressList();
  return check;
}

std::string ProblemReport(std::string_view fileName,
                          const AddressCheck& check) {
  std::string report;
  for (const AddressProblem& problem : check.problems) {
    report += std::string(fileName) + ":" + std::to_string(problem.line) +
              ": " + problem.what + "\n";
  }
  const long more =
      check.problemCount - static_cast<long>(check.problems.size());
  if (more > 0) {
    report += std::string(fileName) + ": " + Plural(more, "more problem") +
              " (" + std::to_string(check.problemCount) + " in all)\n";
  }
  return report;
}

std::string TemplateProblem(std::string_view lineTemplate,
                            std::string_view option) {
  const std::string shown =
      std::string(option) + " '" + std::string(lineTemplate) + "'";
  for (size_t pos = 0; pos < lineTemplate.size(); ++pos) {
    if (lineTemplate[pos] == '}') return shown + " has a } without its {";
    if (lineTemplate[pos] != '{') continue;
    const size_t close = lineTemplate.find_first_of("{}", pos + 1);
    if (close == std::string_view::npos || lineTemplate[close] == '{') {
      return shown + " has a { without its }";
    }
    if (Trimmed(lineTemplate.substr(pos + 1, close - pos - 1)).empty()) {
      return shown + " has a {} that names no column";
    }
    pos = close;
  }
  return {};
}

}  // namespace vantrel
