// Address lists of any bytes, as blocks or as a table (the first byte
// chooses, and whether accented letters are spelled and the lines are
// longer). Beyond the absence of
// undefined behaviour: a list with problems keeps no address, and every line
// kept is one the printer path carries.
#include "addresses/address_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "letters/label_text.h"
#include "platform/utf8.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  vantrel::AddressRules rules;
  if (data[0] & 1) rules.lineTemplates = {"{a} {b}", "{c}", "x{b}y"};
  rules.plainLetters = (data[0] & 2) != 0;
  if (data[0] & 4) rules.lineWidth = 52;
  std::istringstream in(
      std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const vantrel::AddressCheck check = vantrel::ReadAddresses(in, rules);
  // The first ones, and the cause that ended the reading early.
  Check(check.problems.size() <= vantrel::shownProblems + 1);
  Check(check.problemCount >= static_cast<long>(check.problems.size()));
  Check(check.problemCount == 0 || check.addresses.empty());
  Check(check.problemCount > 0 || !check.addresses.empty());
  for (const vantrel::AddressProblem& problem : check.problems) {
    Check(problem.line >= 1);
  }
  for (size_t i = 0; i < check.addresses.size(); ++i) {
    bool any = false;
    int lines = 0;
    for (const std::string_view line : check.addresses.Lines(i)) {
      // Characters, each valid UTF-8 that the printer has a way to print.
      size_t characters = 0;
      for (std::string_view rest = line; !rest.empty(); ++characters) {
        const vantrel::Utf8Char c = vantrel::DecodeUtf8(rest);
        Check(c.valid() && c.code >= U' ' &&
              vantrel::HowPrinted(c.code) != vantrel::LabelGlyph::None);
        rest.remove_prefix(c.length);
      }
      Check(characters <= rules.lineWidth);
      lines += line.empty() ? 0 : 1;
      any = any || !line.empty();
    }
    Check(any);
    // Every label is laid out for as many lines as any has, at most 7.
    Check(lines <= check.addresses.LineCount());
  }
  Check(check.addresses.LineCount() <= vantrel::addressLineCount);
  return 0;
}
