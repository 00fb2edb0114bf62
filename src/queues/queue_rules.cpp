#include "queues/queue_rules.h"

#include <algorithm>

#include "platform/ascii.h"

namespace vantrel::queues {
namespace {

using Kind = SpoolerCommand::Kind;

// A program's own options: those that take a value, those that take none.
struct Spooler {
  std::string_view name;
  std::string_view withValue;
  std::string_view flags;
  char queue;
  char server;
  char raw;  // a flag that sends the job raw; 0: none
};

constexpr Spooler spoolers[] = {
    {"lp", "UdhinoqtHPfy", "Ecms", 'd', 'h', 0},
    {"lpr", "HCJTPU#o", "Ehlmpqr", 'P', 'H', 'l'},
};

std::string_view BaseName(std::string_view program) {
  const size_t slash = program.rfind('/');
  return slash == std::string_view::npos ? program : program.substr(slash + 1);
}

// An -o value: blank-separated name[=value] options; raw or a
// document-format of the user's own decides how the job is taken.
bool DecidesTheFormat(std::string_view value) {
  size_t start = 0;
  while (start < value.size()) {
    size_t end = value.find(' ', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view option = value.substr(start, end - start);
    if (option == "raw" || option.starts_with("document-format=")) return true;
    start = end + 1;
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

SpoolerCommand ReadSpoolerCommand(const std::vector<std::string>& command) {
  SpoolerCommand read;
  if (command.empty()) return read;
  const std::string_view program = BaseName(command.front());
  const Spooler* spooler = nullptr;
  for (const Spooler& s : spoolers) {
    if (s.name == program) spooler = &s;
  }
  if (spooler == nullptr) return read;
  read.kind = Kind::asks;
  bool insists = false;
  for (size_t i = 1; i < command.size(); ++i) {
    const std::string& word = command[i];
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') continue;  // a file to print
    // Flags may be grouped (-Es); a letter with a value takes the rest of
    // the word, or the next word.
    for (size_t at = 1; at < word.size(); ++at) {
      const char letter = word[at];
      if (spooler->flags.find(letter) != std::string_view::npos) {
        if (letter == spooler->raw) insists = true;
        continue;
      }
      if (spooler->withValue.find(letter) == std::string_view::npos) {
        read.kind = Kind::unread;
        read.unknownOption = word;
        return read;
      }
      std::string value;
      if (at + 1 < word.size()) {
        value = word.substr(at + 1);
      } else if (i + 1 < command.size()) {
        value = command[++i];
      }
      if (letter == spooler->queue) read.queue = value;
      if (letter == spooler->server) read.server = value;
      if (letter == 'o' && DecidesTheFormat(value)) insists = true;
      break;
    }
  }
  if (insists) read.kind = Kind::insists;
  return read;
}

std::vector<std::string> WithVantrelType(std::vector<std::string> command) {
  const std::vector<std::string> option = {
      "-o", "document-format=" + std::string(vantrelType)};
  command.insert(command.begin() + (command.empty() ? 0 : 1), option.begin(),
                 option.end());
  return command;
}

bool NamesNinePinPrinter(std::string_view makeAndModel) {
  const std::string text = AsciiLower(makeAndModel);
  for (const char* words : {"9-pin", "9 pin", "9pin", "eps9"}) {
    if (text.find(words) != std::string::npos) return true;
  }
  // Epson's 9-pin families: "Epson FX-80", "EPSON LX-300+", "Epson DFX-5000".
  for (const char* family : {"fx", "lx", "mx", "rx", "dfx"}) {
    const std::string name = std::string("epson ") + family;
    for (size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + 1)) {
      size_t next = at + name.size();
      if (next < text.size() && (text[next] == '-' || text[next] == ' '))
        ++next;
      if (next < text.size() && IsDigit(text[next])) return true;
    }
  }
  for (size_t at = text.find("esc/p"); at != std::string::npos;
       at = text.find("esc/p", at + 1)) {
    const std::string_view rest = std::string_view(text).substr(at + 5);
    const bool later = rest.starts_with("2") || rest.starts_with(" 2") ||
                       rest.starts_with("-2") || rest.starts_with("-r") ||
                       rest.starts_with(" r") || rest.starts_with("r");
    if (!later) return true;
  }
  return false;
}

QueueTakes WhatQueueTakes(const QueueFacts& facts) {
  const std::string model = AsciiLower(facts.makeAndModel);
  // The package's own PDF queue names the 9-pin streams it takes as PDF.
  const bool ours = model.starts_with("vantrel pdf");
  if (model == "local raw printer" ||
      (!ours && NamesNinePinPrinter(facts.makeAndModel))) {
    return QueueTakes::printerBytes;
  }
  if (std::find(facts.formats.begin(), facts.formats.end(), vantrelType) !=
      facts.formats.end()) {
    return QueueTakes::vantrelType;
  }
  return QueueTakes::neither;
}

}  // namespace vantrel::queues
