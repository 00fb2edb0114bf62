// The writers and the printer that renders: PDF and PNG files put in place
// whole or not at all, never over an existing file when the printer writes
// them, a full disk a device I/O error, and the terminal view of a label.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cli/vantrel_options.h"
#include "file_size_limit.h"
#include "launch/vantrel_run.h"
#include "platform/error_numbers.h"
#include "platform/host/host_printer.h"
#include "read_file.h"
#include "render/render_file.h"
#include "render/terminal_view.h"
#include "render/writers.h"
#include "temp_dir.h"

namespace vantrel::render {
namespace {

namespace fs = std::filesystem;

const std::string esc = "\x1b";

// A label as Vantrel prints it: a picture of 88 x 52 dots, its frame the
// only dots, and one line of text beside band 2.
std::string FramedLabel(const std::string& text) {
  std::string label = "\r\n\r\n\r\n";
  for (int band = 1; band <= 13; ++band) {
    std::string columns(88, band == 1 ? '\x80' : band == 13 ? '\x10' : '\0');
    columns.front() = columns.back() = '\xF0';
    label += esc + "L" + std::string("\x58\x00", 2) + columns;
    if (band == 2) label += esc + "E    " + text + esc + "F";
    label += "\r\n";
  }
  return label + "\r\n\r\n";
}

std::string Job(int labels) {
  std::string job = esc + "@" + esc + "A\x04";
  for (int i = 1; i <= labels; ++i) {
    job += FramedLabel("LABEL " + std::to_string(i));
  }
  return job;
}

using test::ReadFile;

size_t Occurrences(std::string_view text, std::string_view what) {
  size_t count = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) {
    ++count;
  }
  return count;
}

class RenderOutputTest : public ::testing::Test {
 protected:
  // The names in the directory, temporary files included.
  std::vector<std::string> Names() const { return temp_.Names(); }
  test::TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

// The printer vantrel makes for a NAME.pdf or NAME.png: our renderer, fed
// as the run goes.
std::unique_ptr<PrinterPort> RendererPrinter(const fs::path& target) {
  cli::VantrelOptions options;
  options.printer = target;
  return launch::MakeRunPrinter(
      options, fs::path(VANTREL_COMMANDS) / "vantrel-render", nullptr);
}

TEST_F(RenderOutputTest, ThePrinterRendersTheRunAtTheEnd) {
  const fs::path target = dir_ / "labels.pdf";
  const auto port = RendererPrinter(target);
  EXPECT_EQ(port->Send(Job(2)), 0);
  EXPECT_FALSE(fs::exists(target));  // nothing before the run is over
  EXPECT_FALSE(port->Completed());
  EXPECT_EQ(port->Report(),
            "vantrel: " + target.string() +
                " was not made: the run did not come to its end");
  EXPECT_EQ(port->Finish(), 0);
  EXPECT_TRUE(port->Completed());
  EXPECT_EQ(ReadFile(target).substr(0, 5), "%PDF-");
  EXPECT_EQ(port->Report(), "vantrel: printer output rendered to " +
                                target.string() + " (1 page)");
  EXPECT_EQ(Names(), std::vector<std::string>{"labels.pdf"});
  // Called again (a Retry of a later step), it leaves the file alone.
  const auto written = fs::last_write_time(target);
  EXPECT_EQ(port->Finish(), 0);
  EXPECT_EQ(fs::last_write_time(target), written);
}

// Ended before its first label: the reset alone is held back, and the
// settings after it reach the renderer, which makes nothing of them.
TEST_F(RenderOutputTest, ARunEndedBeforeItsFirstLabelMakesNoFile) {
  const fs::path target = dir_ / "labels.pdf";
  for (const std::string& bytes : {esc + "@", esc + "@" + esc + "A\x04"}) {
    const auto port = RendererPrinter(target);
    port->Send(bytes);
    EXPECT_FALSE(port->Completed());
    EXPECT_EQ(port->Finish(), 0);
    EXPECT_TRUE(port->Completed());
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(port->Report(), "vantrel: nothing was printed; " +
                                  target.string() + " was not made");
  }
}

// The bytes went to the renderer and are not kept: Retry reports the same
// failure, and the run is to be printed again.
TEST_F(RenderOutputTest, ANameThatAppearedMeanwhileIsNeverReplaced) {
  const fs::path target = dir_ / "labels.pdf";
  const auto port = RendererPrinter(target);
  port->Send(Job(1));
  std::ofstream(target) << "earlier output";
  EXPECT_EQ(port->Finish(), errorFileAlreadyExists);
  EXPECT_EQ(ReadFile(target), "earlier output");
  EXPECT_EQ(Names(), std::vector<std::string>{"labels.pdf"});
  const std::string report =
      "vantrel: the printer output was not written: " + target.string() +
      " already exists";
  EXPECT_EQ(port->Report(), report);
  EXPECT_EQ(port->Finish(), errorFileAlreadyExists);
  EXPECT_FALSE(port->Completed());
  EXPECT_EQ(port->Report(), report);
}

TEST_F(RenderOutputTest, AFullDiskIsADeviceIoErrorAndLeavesNothing) {
  for (const char* name : {"labels.pdf", "labels.png"}) {
    SCOPED_TRACE(name);
    const fs::path target = dir_ / name;
    // The renderer starts at the first label, under the limit.
    test::FileSizeLimit limit(2000);
    const auto port = RendererPrinter(target);
    port->Send(Job(12));  // two pages
    EXPECT_EQ(port->Finish(), errorDeviceIo);
    EXPECT_FALSE(port->Completed());
    EXPECT_TRUE(Names().empty());
    EXPECT_NE(port->Report().find("File too large"), std::string::npos)
        << port->Report();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

// A renderer that goes away mid-run, or cannot be started, is a printer
// failure with its words; letting go of an unfinished run stops it and
// leaves nothing.
TEST_F(RenderOutputTest, ARendererThatFailsOrIsLetGoOfLeavesNothing) {
  const fs::path target = dir_ / "labels.pdf";
  {
    PrinterTarget gone;
    gone.renderer = {"/bin/sh", "-c", "echo broken >&2; exit 4"};
    gone.renderedFile = target;
    const auto port = MakeHostPrinter(gone);
    int16_t error = 0;
    // Sends until the pipe has no reader; at the latest Finish fails.
    for (int i = 0; i < 200 && error == 0; ++i) error = port->Send(Job(50));
    if (error == 0) error = port->Finish();
    EXPECT_EQ(error, errorDeviceIo);
    EXPECT_TRUE(port->Report().starts_with(
        "vantrel: the printer output was not written: "))
        << port->Report();
    EXPECT_NE(port->Report().find("broken"), std::string::npos)
        << port->Report();
    EXPECT_EQ(port->Send(Job(1)), errorDeviceIo);  // the run is lost
  }
  {
    PrinterTarget missing;
    missing.renderer = {(dir_ / "no-such-renderer").string()};
    missing.renderedFile = target;
    const auto port = MakeHostPrinter(missing);
    EXPECT_EQ(port->Send(Job(1)), errorDeviceIo);
    EXPECT_NE(port->Report().find("could not be started"), std::string::npos)
        << port->Report();
  }
  {
    const auto port = RendererPrinter(target);
    EXPECT_EQ(port->Send(Job(3)), 0);
    port->CloseWithin(1000);
    EXPECT_FALSE(port->Completed());
    EXPECT_TRUE(Names().empty());
  }
}

// Width and height in a PNG's header.
std::pair<int, int> PngSize(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  const auto number = [&](size_t at) {
    int value = 0;
    for (size_t i = 0; i < 4; ++i) {
      value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
    }
    return value;
  };
  return {number(16), number(20)};
}

TEST_F(RenderOutputTest, PngPagesOneImageEachAtTheChosenResolution) {
  PageModel model;
  Interpret(Job(12), PrinterSetup{}, model);  // 12 inches: two pages
  const Rendering rendering{model, Paper{}, 100};
  const fs::path target = dir_ / "labels.png";
  ASSERT_TRUE(
      WriteFiles(rendering, *FileFormatFor(target), target, false).status.ok());
  EXPECT_EQ(Names(), (std::vector<std::string>{"labels-2.png", "labels.png"}));
  EXPECT_EQ(PngSize(target), std::make_pair(400, 1100));  // 4 x 11 inches

  // The second name taken: neither is put in place, the other left alone.
  fs::remove(target);
  std::ofstream(dir_ / "labels-2.png") << "mine";
  const GroupStatus status =
      WriteFiles(rendering, *FileFormatFor(target), target, false).status;
  EXPECT_EQ(status.failure, GroupStatus::Failure::Exists);
  EXPECT_EQ(Names(), std::vector<std::string>{"labels-2.png"});
  EXPECT_EQ(ReadFile(dir_ / "labels-2.png"), "mine");
}

TEST_F(RenderOutputTest, AReplacementThatCannotBeFinishedKeepsTheOldFile) {
  PageModel model;
  Interpret(Job(12), PrinterSetup{}, model);  // two pages
  const fs::path target = dir_ / "labels.png";
  std::ofstream(target) << "earlier output";
  // The second page's name is a directory: it cannot be put in place.
  fs::create_directory(dir_ / "labels-2.png");
  std::ofstream(dir_ / "labels-2.png" / "mine") << "mine";
  const GroupStatus status =
      WriteFiles({model, Paper{}, 100}, *FileFormatFor(target), target, true)
          .status;
  EXPECT_EQ(status.failure, GroupStatus::Failure::Write);
  EXPECT_EQ(ReadFile(target), "earlier output");
  EXPECT_EQ(Names(), (std::vector<std::string>{"labels-2.png", "labels.png"}));
}

TEST_F(RenderOutputTest, EachPictureIsStoredOnceInThePdf) {
  PageModel model;
  Interpret(Job(30), PrinterSetup{}, model);
  const fs::path target = dir_ / "labels.pdf";
  ASSERT_TRUE(
      WriteFiles({model, Paper{}, 300}, *FileFormatFor(target), target, false)
          .status.ok());
  const std::string pdf = ReadFile(target);
  EXPECT_EQ(Occurrences(pdf, "/Subtype /Form"), 1u);
}

TEST(TerminalViewTest, EachLabelAsItsPictureBesideItsText) {
  PageModel model;
  Interpret(Job(2) + "\r\nEND OF RUN", PrinterSetup{}, model);
  std::ostringstream plain;
  WriteTerminalView(model, false, true, plain);
  const std::string top = ":" + std::string(42, '\'') + ":";
  const std::string side = ":" + std::string(42, ' ') + ":";
  const std::string bottom = ":" + std::string(42, '.') + ":";
  std::string label;
  for (int n = 1; n <= 2; ++n) {
    label += "Label " + std::to_string(n) + "\n" + top + "\n" + side +
             "     LABEL " + std::to_string(n) + "\n";
    for (int row = 3; row <= 12; ++row) label += side + "\n";
    label += bottom + "\n\n";
  }
  EXPECT_EQ(plain.str(), label + "END OF RUN\n");

  std::ostringstream braille;
  WriteTerminalView(model, true, true, braille);
  std::istringstream lines(braille.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "Label 1");
  std::getline(lines, line);
  EXPECT_EQ(line.substr(0, 6), "\u284F\u2809");  // corner, then the top
  EXPECT_EQ(line.size(), 44u * 3);
}

// Graphics characters as the terminal has them: their own in UTF-8, the
// ASCII that stands for them otherwise.
TEST(TerminalViewTest, GraphicsCharactersAsTheirOwnOrAscii) {
  PageModel model;
  Interpret("\x1b@\xc9\xcd\xbb Gr\x81n\r\n", PrinterSetup{}, model);
  std::ostringstream utf8, plain;
  WriteTerminalView(model, true, false, utf8);
  WriteTerminalView(model, false, false, plain);
  EXPECT_EQ(utf8.str(), "\u2554\u2550\u2557 Gr\u00FCn\n");
  EXPECT_EQ(plain.str(), "+-+ Grun\n");
}

TEST(RenderFileTest, TheLastJobOneByNumberOrAll) {
  const test::TempDir temp;
  const fs::path file = temp.path() / "jobs.prn";
  std::ofstream(file, std::ios::binary) << Job(1) + Job(3) + Job(2);
  const auto labels = [&](RenderRequest request, std::string* messages) {
    request.input = file;
    std::ostringstream out, err;
    const int code = RenderPrinterFile(request, out, err);
    *messages = err.str();
    if (code != 0) return -code;
    return static_cast<int>(Occurrences(out.str(), "Label "));
  };
  std::string err;
  RenderRequest request;
  EXPECT_EQ(labels(request, &err), 2);
  request.jobs = JobChoice::One;
  request.jobNumber = 2;
  EXPECT_EQ(labels(request, &err), 3);
  request.jobs = JobChoice::All;
  EXPECT_EQ(labels(request, &err), 6);
  request.jobs = JobChoice::One;
  request.jobNumber = 4;
  EXPECT_EQ(labels(request, &err), -2);
  EXPECT_EQ(err, "vantrel-render: " + file.string() +
                     " holds 3 jobs; there is no job 4\n");
  request.input = file.string() + ".missing";
  std::ostringstream out, errors;
  EXPECT_EQ(RenderPrinterFile(request, out, errors), 1);
}

TEST(RenderCommandTest, VantrelRefusesToRenderOverAnyFileOfItsOutput) {
  // The first page's name, or any later page's, whatever its number.
  struct Case {
    const char* printer;
    const char* existing;
  };
  for (const Case& c :
       {Case{"existing.pdf", "existing.pdf"}, Case{"q.png", "q.png"},
        Case{"q.png", "q-3.png"}, Case{"q.png", "q-40.png"}}) {
    SCOPED_TRACE(c.existing);
    const test::TempDir temp;
    const fs::path existing = temp.path() / c.existing;
    std::ofstream(existing) << "earlier output";
    const fs::path messages = temp.path() / "messages";
    const std::string command = std::string(VANTREL_BINARY) + " --printer '" +
                                (temp.path() / c.printer).string() +
                                "' </dev/null >/dev/null 2>'" +
                                messages.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadFile(messages),
              "vantrel: " + existing.string() +
                  " already exists; the run is never rendered over it: name a "
                  "new file or move that one away\n");
    EXPECT_EQ(ReadFile(existing), "earlier output");
  }
}

TEST_F(RenderOutputTest, ReplacedPagesGoWithTheOutputTheyBelongedTo) {
  PageModel threePages, onePage;
  Interpret(Job(30), PrinterSetup{}, threePages);
  Interpret(Job(2), PrinterSetup{}, onePage);
  const fs::path target = dir_ / "r.png";
  std::ofstream(dir_ / "r-40.png") << "an older run";
  std::ofstream(dir_ / "rr-2.png") << "another output";
  const WriteOutcome first = WriteFiles({threePages, Paper{}, 36},
                                        *FileFormatFor(target), target, true);
  ASSERT_TRUE(first.status.ok()) << first.status.message;
  EXPECT_EQ(first.files, 3u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"r-2.png", "r-3.png", "r.png",
                                               "rr-2.png"}));
  const WriteOutcome second =
      WriteFiles({onePage, Paper{}, 36}, *FileFormatFor(target), target, true);
  ASSERT_TRUE(second.status.ok()) << second.status.message;
  EXPECT_EQ(second.files, 1u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"r.png", "rr-2.png"}));
}

TEST_F(RenderOutputTest, ThePrinterCountsThePagesItWrote) {
  const fs::path target = dir_ / "labels.png";
  const auto port = RendererPrinter(target);
  port->Send(Job(12));
  EXPECT_EQ(port->Finish(), 0);
  EXPECT_EQ(port->Report(), "vantrel: printer output rendered to " +
                                target.string() + " (2 pages)");
}

}  // namespace
}  // namespace vantrel::render
