#include "addresses/shell_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/printable.h"
#include "shell_argv.h"

namespace vantrel {
namespace {

using test::WordsBashGives;

// Arguments that a plain quoting loses or that a terminal would show as
// something else, each with a word of its own around it.
const std::vector<std::string> nastyWords = {
    "plain",
    "",
    "two words",
    "a\tb",
    "\x1b[31mred",
    "\xc2\x9b"
    "2J",  // CSI, C1 in UTF-8
    "\x9b"
    "2J",  // CSI, a raw C1 byte
    "line\nbreak",
    "\r",
    "\x7f",
    "\x01"
    "7",  // a digit after an escape stays a digit
    "it's",
    "it's\tquoted",
    "!x\t'!y'",
    "say \"hi\"",
    "$HOME",
    "$HOME\t",
    "`id`",
    "$(id)\t",
    "back\\slash\\t\x1b",
    "\xff\xfe",      // no UTF-8
    "Zo\xc3",        // a character cut short
    "\xed\xa0\x80",  // a surrogate
    "Zo\xc3\xab",    // a letter, kept as it is
    "Zo\xc3\xab\t",
    "\xe2\x80\xae"
    "txt",  // right-to-left override
    "--drive=Q=/tmp/\x1b]0;title\x07",
};

TEST(ShellCommandTest, BashGivesBackEveryByteOfEveryWord) {
  for (const std::string& word : nastyWords) {
    SCOPED_TRACE(Printable(word));
    const std::vector<std::string> words = {"-x", word, "-y"};
    const std::string line = ShellCommandLine(words);
    EXPECT_EQ(WordsBashGives(line), words) << line;
    // The messages' filter has nothing left to change.
    EXPECT_EQ(Printable(line), line);
  }
  const std::string all = ShellCommandLine(nastyWords);
  EXPECT_EQ(WordsBashGives(all), nastyWords) << all;
}

TEST(ShellCommandTest, OnlyWordsThatNeedEscapesGetThem) {
  const struct {
    std::string word;
    std::string written;
  } cases[] = {
      {"A:HOME.DAT", "A:HOME.DAT"},
      {"two words", "'two words'"},
      {"it's", "'it'\\''s'"},
      {"Zo\xc3\xab", "'Zo\xc3\xab'"},
      {"l\tt.txt", "$'l\\tt.txt'"},
      {"\x1b"
       "7'",
       "$'\\0337\\047'"},
      {"\xc2\x9b", "$'\\302\\233'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShellCommandLine({c.word}), c.written);
  }
}

}  // namespace
}  // namespace vantrel
