// The user guide kept true. Each screen picture in it, marked
// <!-- screen: NAME -->, is the program's own 80 x 25 screen after the keys
// the guide tells the reader to type; each command block is marked with what
// a test does with it, and the example commands run; each manual page lists
// the options of its command's --help, each once. VANTREL_UPDATE_GUIDE=1
// writes the screens as the program draws them, and the picture of the
// rendered invitations, into the guide instead of comparing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "guide_document.h"
#include "needed_program.h"
#include "platform/cp437.h"
#include "platform/host/host_drive.h"
#include "read_file.h"
#include "temp_dir.h"
#include "test_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace vantrel::test;
using guide::Block;
using guide::Blocks;
using guide::Body;

const fs::path docDir = VANTREL_DOC;
const fs::path commandsDir = VANTREL_COMMANDS;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The screen as the guide pictures it: the 80 x 25 cells inside a border,
// hidden cells (written in their background colour) as blanks.
std::string Picture(const TestMachine& tm) {
  const std::string edge = "+" + std::string(screenCols, '-') + "+\n";
  std::string text = edge;
  for (int row = 1; row <= screenRows; ++row) {
    text += '|';
    const std::string cells = tm.Row(row);
    for (int column = 1; column <= screenCols; ++column) {
      const uint8_t attr = tm.Attr(row, column);
      const bool hidden = (attr & 0x0F) == (attr >> 4 & 0x07);
      const auto code = static_cast<uint8_t>(cells[column - 1]);
      AppendUtf8(text, hidden || code == 0 ? U' ' : Cp437ToUnicode(code));
    }
    text += "|\n";
  }
  return text + edge;
}

// The guide's walk-through: the sample pictures on A:, and the three
// invitations of its first job.
void UseSamples(TestMachine& tm) {
  tm.disk.MapDrive('A', std::make_unique<HostDrive>(VANTREL_PICTURES));
}

const LabelLines invitations[] = {
    {"Anna Berg", "4 Mill Lane", "Riverton RV2 3AB"},
    {"Tom Hale", "The Boathouse", "Riverton RV1 1AA"},
    {"Zoe Mueller", "17 Quay Street", "Riverton RV3 9QZ"},
};

// Title, drive A:, the drive's own directory, NATURE.DAT.
void ToNature(TestMachine& tm) {
  UseSamples(tm);
  ToSelection(tm, "A", "");
  Keys(tm, {downKey, enterKey});
}

// Picture 4 (the boat) on every label, a different address on each.
void ToFirstEntry(TestMachine& tm) {
  ToNature(tm);
  Answer(tm, "4");
  Keys(tm, {"y", "n"});
  Answer(tm, "3");
}

void TypeLines(TestMachine& tm, const LabelLines& lines) {
  for (const std::string& line : lines) Answer(tm, line);
}

struct GuideScreen {
  const char* name;
  std::function<void(TestMachine&)> keys;  // files and keys up to the wait
};

const GuideScreen guideScreens[] = {
    {"title", [](TestMachine&) {}},
    {"drive",
     [](TestMachine& tm) {
       Keys(tm, {" "});
       tm.terminal.TypeText("A");
     }},
    {"path",
     [](TestMachine& tm) {
       Keys(tm, {" "});
       Answer(tm, "A");
     }},
    {"select",
     [](TestMachine& tm) {
       UseSamples(tm);
       ToSelection(tm, "A", "");
       Keys(tm, {downKey});
     }},
    {"start-picture",
     [](TestMachine& tm) {
       ToNature(tm);
       tm.terminal.TypeText("4");
     }},
    {"same-questions",
     [](TestMachine& tm) {
       ToNature(tm);
       Answer(tm, "4");
       Keys(tm, {"y"});
     }},
    {"label-count",
     [](TestMachine& tm) {
       ToNature(tm);
       Answer(tm, "4");
       Keys(tm, {"y", "n"});
       tm.terminal.TypeText("3");
     }},
    {"entry-one-label",
     [](TestMachine& tm) {
       ToFirstEntry(tm);
       Answer(tm, invitations[0][0]);
       Answer(tm, invitations[0][1]);
       tm.terminal.TypeText(invitations[0][2]);
     }},
    {"entry-all-labels",
     [](TestMachine& tm) {
       ToNature(tm);
       Answer(tm, "4");
       Keys(tm, {"y", "y"});
       Answer(tm, "20");
       Answer(tm, "Riverside Sailing Club");
       tm.terminal.TypeText("Winter Dinner");
     }},
    {"not-a-picture",
     [](TestMachine& tm) {
       ToNature(tm);
       Answer(tm, "9");
     }},
    {"invalid-drive-form",
     [](TestMachine& tm) {
       Keys(tm, {" "});
       Answer(tm, "AB");
     }},
    {"invalid-drive",
     [](TestMachine& tm) {
       Keys(tm, {" "});
       Answer(tm, "Q");
     }},
    {"invalid-path",
     [](TestMachine& tm) {
       UseSamples(tm);
       Keys(tm, {" "});
       Answer(tm, "A");
       Answer(tm, "LABELS");
     }},
    {"no-files",
     [](TestMachine& tm) {
       Keys(tm, {" "});
       Answer(tm, "C");
       Answer(tm, "");
     }},
    {"out-of-paper",
     [](TestMachine& tm) {
       // The reset, the line spacing, then label 1's outputs (3 line ends,
       // 13 bands of 3, 3 lines of text of 4, 2 line ends): the first
       // output of label 2 finds no paper.
       tm.printer.FailOutput(2 + 3 + 13 * 3 + 3 * 4 + 2 + 1, 27);
       ToFirstEntry(tm);
       TypeLines(tm, invitations[0]);
       TypeLines(tm, invitations[1]);
     }},
    {"device-timeout",
     [](TestMachine& tm) {
       tm.printer.FailOutput(1, 24);
       Keys(tm, {" "});
     }},
};

const std::vector<fs::path> documents = {docDir / "guide.md",
                                         docDir.parent_path() / "README.md"};

TEST(GuideTest, ScreenPicturesAreTheProgramsScreens) {
  const bool update = std::getenv("VANTREL_UPDATE_GUIDE") != nullptr;
  std::map<std::string, const GuideScreen*> byName;
  for (const GuideScreen& screen : guideScreens) byName[screen.name] = &screen;
  std::set<std::string> shown;
  for (const fs::path& document : documents) {
    std::string text = ReadFile(document);
    std::vector<Block> blocks = Blocks(text);
    // From the end, so the offsets of the blocks before stay right.
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
      if (!block->marker.starts_with("screen:")) continue;
      const std::string name =
          block->marker.substr(block->marker.find(':') + 2);
      const auto found = byName.find(name);
      if (found == byName.end()) {
        ADD_FAILURE() << document.filename() << ":" << block->line
                      << ": no screen named " << name << " in this test";
        continue;
      }
      shown.insert(name);
      TestMachine tm;
      found->second->keys(tm);
      RunUntilWaiting(tm);
      const std::string picture = Picture(tm);
      if (update) {
        text.replace(block->bodyBegin, block->bodyEnd - block->bodyBegin,
                     picture);
      } else {
        EXPECT_EQ(Body(text, *block), picture)
            << document.filename() << ":" << block->line << ": the screen "
            << name << " is not as the guide shows it";
      }
    }
    if (update) WriteText(document, text);
  }
  for (const GuideScreen& screen : guideScreens) {
    EXPECT_TRUE(shown.count(screen.name))
        << "the guide shows no " << screen.name;
  }
}

// Exit status, standard output and standard error of a shell script run
// in dir, with the built commands first on the PATH.
struct ScriptRun {
  int status = -1;
  std::string out, err;
};

ScriptRun RunScript(const fs::path& dir, const std::string& script) {
  WriteText(dir / ".script.sh", script);
  // fontconfig keeps its font cache for the life of the process, by
  // design: no leak of the commands that draw text into a PDF.
  WriteText(dir / ".lsan", "leak:libfontconfig.so\n");
  const std::string command =
      "cd '" + dir.string() + "' && env HOME='" + dir.string() +
      "' XDG_CONFIG_HOME='" + (dir / ".config").string() +
      "' LSAN_OPTIONS=suppressions='" + (dir / ".lsan").string() + "' PATH='" +
      commandsDir.string() + ":" + std::getenv("PATH") +
      "' bash -euo pipefail .script.sh </dev/null >.out 2>.err";
  const int result = std::system(command.c_str());
  ScriptRun run;
  run.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  run.out = ReadFile(dir / ".out");
  run.err = ReadFile(dir / ".err");
  return run;
}

// The printer file the guide's first job leaves behind.
std::string FirstJobPrinterFile() {
  TestMachine tm;
  ToFirstEntry(tm);
  for (const LabelLines& lines : invitations) TypeLines(tm, lines);
  RunProgram(tm.machine);
  return tm.printer.bytes;
}

// The line the guide shows on standard error after the first job counts
// the bytes that job sends.
TEST(GuideTest, FirstJobEndsWithTheBytesTheGuideCounts) {
  const std::string guide = ReadFile(docDir / "guide.md");
  const std::string line = "printer output appended to LPT1.PRN (" +
                           std::to_string(FirstJobPrinterFile().size()) +
                           " bytes)";
  EXPECT_NE(guide.find(line), std::string::npos) << line;
}

// The example as this build runs it: the installed sample library is the
// build's.
std::string Installed(std::string body) {
  const std::string installed = "/usr/share/vantrel/pictures";
  for (size_t at = body.find(installed); at != std::string::npos;
       at = body.find(installed, at)) {
    body.replace(at, installed.size(), VANTREL_PICTURES);
    at += std::string_view(VANTREL_PICTURES).size();
  }
  return body;
}

// Every command block is marked with what is done with it:
//   example                  run as it stands, in one directory shared by
//                            the examples in their order, which begins with
//                            the LPT1.PRN of the first job; must succeed;
//   example: needs a terminal   each line starts the full-screen program;
//                            run without a terminal, its options must pass;
//   file: NAME               written to NAME before the examples run;
//   output, errors           what the example before writes on standard
//                            output or standard error, exactly;
//   system                   changes the system (packages, printers,
//                            groups): never run by a test.
TEST(GuideTest, ExampleCommandsRun) {
  const fs::path guide = docDir / "guide.md";
  const std::string text = ReadFile(guide);
  TempDir dir;
  WriteText(dir.path() / "LPT1.PRN", FirstJobPrinterFile());
  const std::vector<Block> blocks = Blocks(text);
  for (const Block& block : blocks) {
    if (block.marker.starts_with("file: ")) {
      WriteText(dir.path() / block.marker.substr(6), Body(text, block));
    }
  }
  int examples = 0;
  ScriptRun last;  // of the example before
  for (const Block& block : blocks) {
    const std::string where = "guide.md:" + std::to_string(block.line);
    const std::string body = Body(text, block);
    if (block.marker == "output" || block.marker == "errors") {
      EXPECT_EQ(body, block.marker == "output" ? last.out : last.err)
          << where << ": not what the example before gives on "
          << (block.marker == "output" ? "standard output" : "standard error");
      continue;
    }
    if (block.language != "sh") {
      EXPECT_TRUE(block.marker.empty() || block.marker.starts_with("screen:") ||
                  block.marker.starts_with("file: "))
          << where << ": a " << block.marker << " block must be sh";
      continue;
    }
    if (block.marker == "system") continue;
    if (block.marker == "example") {
      ++examples;
      last = RunScript(dir.path(), Installed(body));
      EXPECT_EQ(last.status, 0) << where << ": the example failed:\n"
                                << body << last.out << last.err;
    } else if (block.marker == "example: needs a terminal") {
      std::stringstream lines(body);
      for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.starts_with("#")) continue;
        ++examples;
        const ScriptRun run = RunScript(dir.path(), line);
        EXPECT_EQ(run.status, 1) << where << ": " << line << "\n" << run.err;
        EXPECT_NE(run.err.find("needs a terminal"), std::string::npos)
            << where << ": " << line << "\n"
            << run.err;
      }
    } else {
      ADD_FAILURE() << where << ": a command block marked '" << block.marker
                    << "': mark it example, example: needs a terminal, or "
                       "system";
    }
  }
  EXPECT_GT(examples, 0) << "the guide runs no example";
  // Each picture the guide shows that its commands make is the one they
  // make (the others are drawn by tools/).
  const std::regex image(R"(!\[[^\]]*\]\(([A-Za-z0-9_-]+\.png)\))");
  int images = 0;  // made by the commands
  for (std::sregex_iterator it(text.begin(), text.end(), image), end; it != end;
       ++it) {
    const fs::path made = dir.path() / (*it)[1].str();
    const fs::path shown = docDir / (*it)[1].str();
    if (!fs::exists(made)) continue;
    ++images;
    if (std::getenv("VANTREL_UPDATE_GUIDE") != nullptr) {
      fs::copy_file(made, shown, fs::copy_options::overwrite_existing);
    } else {
      EXPECT_TRUE(ReadFile(made) == ReadFile(shown))
          << shown << " is not what the guide's commands make";
    }
  }
  EXPECT_GE(images, 2);
}

// The options a --help text lists: the names at the start of its lines
// that begin with a dash, before the description.
std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> options;
  const std::regex name(R"((^|[\s,\[])(--?[A-Za-z0-9][A-Za-z0-9-]*))");
  std::stringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] != '-') continue;
    std::string head = line.substr(first);
    head = head.substr(0, head.find("  "));
    for (std::sregex_iterator it(head.begin(), head.end(), name), end;
         it != end; ++it) {
      options.insert((*it)[2]);
    }
  }
  return options;
}

// The options a manual page lists: the tags of its OPTIONS section, each
// as often as it is a tag.
std::multiset<std::string> ManualOptions(const std::string& page) {
  std::multiset<std::string> options;
  const std::regex name(R"((^|[^A-Za-z0-9-])(--?[A-Za-z0-9][A-Za-z0-9-]*))");
  std::stringstream lines(page);
  bool inOptions = false, tag = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH"))
      inOptions = line.find("OPTIONS") != std::string::npos;
    if (!inOptions) continue;
    if (line.starts_with(".TP")) {
      tag = true;
      continue;
    }
    if (!tag) continue;
    tag = false;
    std::string plain =
        std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    plain = std::regex_replace(plain, std::regex(R"(\\-)"), "-");
    for (std::sregex_iterator it(plain.begin(), plain.end(), name), end;
         it != end; ++it) {
      options.insert((*it)[2]);
    }
  }
  return options;
}

std::string Listed(const std::set<std::string>& options) {
  std::string text;
  for (const std::string& option : options) text += " " + option;
  return text;
}

TEST(GuideTest, EveryManualPageListsTheOptionsOfItsHelpOnce) {
  int pages = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(docDir)) {
    if (entry.path().extension() != ".1" && entry.path().extension() != ".8")
      continue;
    ++pages;
    const std::string command = entry.path().stem().string();
    ASSERT_TRUE(fs::exists(commandsDir / command))
        << "no command " << command << " for its manual page";
    TempDir dir;
    const ScriptRun run = RunScript(dir.path(), command + " --help\n");
    EXPECT_EQ(run.status, 0) << command << " --help";
    const std::set<std::string> help = HelpOptions(run.out);
    const std::multiset<std::string> tags =
        ManualOptions(ReadFile(entry.path()));
    const std::set<std::string> manual(tags.begin(), tags.end());
    for (const std::string& option : manual) {
      EXPECT_EQ(tags.count(option), 1u)
          << entry.path().filename() << " describes " << option
          << " more than once";
    }
    EXPECT_FALSE(help.empty()) << command << " --help lists no option";
    EXPECT_EQ(Listed(manual), Listed(help))
        << entry.path().filename() << " against " << command << " --help";
  }
  EXPECT_GT(pages, 0);
}

// groff reads a line that starts with a dot as a request: such a line of
// text vanishes from the page, with only a warning to say so.
TEST(GuideTest, EveryManualPageFormatsWithoutAWarning) {
  VANTREL_NEED_PROGRAM("groff");
  for (const fs::directory_entry& entry : fs::directory_iterator(docDir)) {
    if (entry.path().extension() != ".1" && entry.path().extension() != ".8")
      continue;
    TempDir dir;
    const ScriptRun run =
        RunScript(dir.path(),
                  "groff -man -Tutf8 -ww -z '" + entry.path().string() + "'\n");
    EXPECT_EQ(run.status, 0) << entry.path().filename();
    EXPECT_EQ(run.err, "") << entry.path().filename();
  }
}

}  // namespace
}  // namespace vantrel
