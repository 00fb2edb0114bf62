#include "addresses/shorten.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace vantrel {

namespace {

constexpr std::array<Abbreviation, 23> abbreviations = {{
    {"Apartment", "Apt"}, {"Avenue", "Ave"},  {"Boulevard", "Blvd"},
    {"Building", "Bldg"}, {"Close", "Cl"},    {"Court", "Ct"},
    {"Crescent", "Cres"}, {"Drive", "Dr"},    {"East", "E"},
    {"Gardens", "Gdns"},  {"Highway", "Hwy"}, {"Lane", "Ln"},
    {"Mount", "Mt"},      {"North", "N"},     {"Place", "Pl"},
    {"Road", "Rd"},       {"Saint", "St"},    {"South", "S"},
    {"Square", "Sq"},     {"Street", "St"},   {"Suite", "Ste"},
    {"Terrace", "Ter"},   {"West", "W"},
}};

// Words before a name that are not given names.
constexpr std::array<std::string_view, 9> titles = {
    "mr", "mrs", "ms", "miss", "dr", "prof", "sir", "rev", "mx"};

// A byte of a letter: ASCII's, or one of a letter beyond it, which an
// address line holds only when it can be printed.
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsUpperWord(std::string_view word) {
  return std::none_of(word.begin(), word.end(),
                      [](char c) { return c >= 'a' && c <= 'z'; });
}

size_t Length(const std::vector<std::string>& words) {
  size_t length = words.empty() ? 0 : words.size() - 1;
  for (const std::string& word : words) length += CodePointCount(word);
  return length;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  return line;
}

// A given name that may become an initial: letters (and hyphens or
// apostrophes) beyond its first, not a title and not an initial already.
bool IsGivenName(std::string_view word) {
  if (CodePointCount(word) < 2 || !IsLetter(word[0])) return false;
  if (!std::all_of(word.begin(), word.end(), [](char c) {
        return IsLetter(c) || c == '-' || c == '\'';
      })) {
    return false;
  }
  const std::string folded = AsciiLower(word);
  return std::find(titles.begin(), titles.end(), folded) == titles.end();
}

}  // namespace

std::span<const Abbreviation> AddressAbbreviations() { return abbreviations; }

std::string ShortenLine(std::string_view line, bool nameLine, size_t width) {
  std::vector<std::string> words;
  for (size_t pos = 0; pos < line.size();) {
    const size_t end = std::min(line.find(' ', pos), line.size());
    if (end > pos) words.emplace_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  if (Length(words) <= width) return std::string(line);
  if (nameLine) {
    // The family name is the last word and stays whole.
    for (size_t i = 0; i + 1 < words.size() && Length(words) > width; ++i) {
      if (IsGivenName(words[i])) {
        words[i] = words[i].substr(0, DecodeUtf8(words[i]).length) + ".";
      }
    }
  }
  // From the end, where the street and place words stand; the points of
  // the compass last, as they tell streets apart.
  for (const bool compass : {false, true}) {
    for (size_t i = words.size(); i-- > 0 && Length(words) > width;) {
      // A comma or full stop after the word stays after it.
      std::string& word = words[i];
      const size_t stem = word.find_last_not_of(",.") + 1;
      const std::string folded = AsciiLower(word.substr(0, stem));
      for (const Abbreviation& abbreviation : abbreviations) {
        if (AsciiLower(abbreviation.word) != folded ||
            (abbreviation.shortWord.size() == 1) != compass) {
          continue;
        }
        word = (IsUpperWord(word) && stem > 1
                    ? AsciiUpper(abbreviation.shortWord)
                    : std::string(abbreviation.shortWord)) +
               word.substr(stem);
        break;
      }
    }
  }
  return Joined(words);
}

}  // namespace vantrel
