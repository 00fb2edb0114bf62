// The writers and the printer that renders: PDF and PNG files put in place
// whole or not at all, never over an existing file when the printer writes
// them, a full disk a device I/O error, and the terminal view of a label.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "cli/tools/render_run.h"
#include "cli/vantrel_options.h"
#include "file_size_limit.h"
#include "launch/vantrel_run.h"
#include "platform/error_numbers.h"
#include "platform/host/host_printer.h"
#include "platform/report_line.h"
#include "read_file.h"
#include "render/page_stream.h"
#include "render/render_file.h"
#include "render/terminal_view.h"
#include "render/writers.h"
#include "temp_dir.h"
#include "test_support.h"
#include "wait_for.h"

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
  // The run rendered to target, a PDF of one page, alone in the directory.
  void ExpectOnePagePdf(const PrinterPort& port, const fs::path& target) const {
    EXPECT_TRUE(port.Completed());
    EXPECT_EQ(ReadFile(target).substr(0, 5), "%PDF-");
    EXPECT_EQ(port.Report(), "vantrel: printer output rendered to " +
                                 target.string() + " (1 page)");
    EXPECT_EQ(Names(), std::vector<std::string>{target.filename().string()});
  }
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
  ExpectOnePagePdf(*port, target);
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

// What a printer that never failed makes of bytes, rendered to target.
std::string RenderedAtOnce(const std::string& bytes, const fs::path& target) {
  const auto port = RendererPrinter(target);
  EXPECT_EQ(port->Send(bytes), 0);
  EXPECT_EQ(port->Finish(), 0);
  const std::string rendered = ReadFile(target);
  fs::remove(target);
  return rendered;
}

// Retry after the name is moved away renders the run again from its spool.
TEST_F(RenderOutputTest,
       ANameTakenMeanwhileIsNeverReplacedAndRetryRendersTheRun) {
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
  EXPECT_FALSE(port->Completed());
  fs::remove(target);
  EXPECT_EQ(port->Finish(), 0);
  ExpectOnePagePdf(*port, target);
}

// A full disk for the rendered file leaves nothing, and once there is room
// Retry renders the run.
TEST_F(RenderOutputTest, AFullDiskIsADeviceIoErrorAndLeavesNothing) {
  const std::string job = Job(12);  // two pages
  const size_t settings = 5;        // the reset and the line spacing
  for (const char* name : {"labels.pdf", "labels.png"}) {
    SCOPED_TRACE(name);
    const fs::path target = dir_ / name;
    std::unique_ptr<PrinterPort> port;
    {
      // The renderer starts under the limit, which the spool, kept by this
      // process, is then not held to.
      test::FileSizeLimit limit(2000);
      port = RendererPrinter(target);
      EXPECT_EQ(port->Send(job.substr(0, settings)), 0);
    }
    EXPECT_EQ(port->Send(job.substr(settings)), 0);
    EXPECT_EQ(port->Finish(), errorDeviceIo);
    EXPECT_FALSE(port->Completed());
    EXPECT_TRUE(Names().empty());
    EXPECT_NE(port->Report().find("File too large"), std::string::npos)
        << port->Report();
    EXPECT_EQ(port->Finish(), 0);
    EXPECT_TRUE(port->Report().ends_with(" (2 pages)")) << port->Report();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
}

// A renderer that goes away mid-run, or cannot be started, is a printer
// failure with its words, and Retry sends the run to a new one; letting go
// of an unfinished run stops it and leaves nothing.
TEST_F(RenderOutputTest, ARendererThatFailsOrIsLetGoOfLeavesNothing) {
  const fs::path target = dir_ / "labels.png";
  const std::string settings = esc + "@" + esc + "A\x04";
  {
    // While `broken` is there it takes the settings, then stops reading
    // and fails, and says when: the settings always go through, the next
    // output never does.
    const fs::path broken = dir_ / "broken";
    const fs::path gone = dir_ / "broken.gone";
    std::ofstream(broken).flush();
    PrinterTarget flaky;
    flaky.renderer = {
        "/bin/sh",
        "-c",
        "if [ -e \"$0\" ]; then dd bs=5 count=1 of=/dev/null 2>/dev/null; "
        "exec 0<&-; echo broken >&2; "
        ": >\"$0.gone\"; exit 4; fi; exec \"$@\"",
        broken.string(),
        fs::path(VANTREL_COMMANDS) / "vantrel-render",
        "--all-jobs",
        "--no-clobber",
        "--if-printed",
        "-o",
        target.string(),
        "-"};
    flaky.renderedFile = target;
    const auto port = MakeHostPrinter(flaky);
    ASSERT_EQ(port->Send(settings), 0);
    for (int waited = 0; !fs::exists(gone) && waited < 10000; waited += 5) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fs::exists(gone));
    EXPECT_EQ(port->Send(FramedLabel("LABEL 1")), errorDeviceIo);
    EXPECT_TRUE(port->Report().starts_with(
        "vantrel: the printer output was not written: "))
        << port->Report();
    EXPECT_NE(port->Report().find("broken"), std::string::npos)
        << port->Report();
    fs::remove(broken);
    fs::remove(gone);
    EXPECT_EQ(port->Send(FramedLabel("LABEL 1")), 0);
    EXPECT_EQ(port->Send(FramedLabel("LABEL 2")), 0);
    EXPECT_EQ(port->Finish(), 0);
    const std::string rendered = ReadFile(target);
    fs::remove(target);
    EXPECT_EQ(rendered, RenderedAtOnce(settings + FramedLabel("LABEL 1") +
                                           FramedLabel("LABEL 2"),
                                       target));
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

// A run let go of before its end stops the renderer, whose report says
// whether it had its file in place by then: a file made holds what was
// sent, and a run that goes on must not take its name; none made, and
// nothing of the run is anywhere. Which of the two happens is the
// renderer's to say, here a stand-in's.
TEST_F(RenderOutputTest, ARunLetGoOfSaysWhetherItsFileWasMade) {
  const fs::path target = dir_ / "labels.pdf";
  const fs::path ready = dir_ / "ready";
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "made" : "not made");
    const std::string done =
        made ? "DONE: status=0 made=yes output=labels.pdf pages=3"
             : "DONE: status=143 made=no stopped=15";
    PrinterTarget stopped;
    stopped.renderer = {"/bin/sh", "-c",
                        "trap 'echo \"" + done + "\" >&3; exit " +
                            (made ? "0" : "143") + "' TERM; : >\"$0\"; " +
                            "while :; do sleep 0.01; done",
                        ready.string()};
    stopped.renderedFile = target;
    const auto port = MakeHostPrinter(stopped);
    ASSERT_EQ(port->Send(Job(1)), 0);
    ASSERT_TRUE(test::WaitFor([&] { return fs::exists(ready); }));
    port->CloseWithin(1000);
    fs::remove(ready);
    EXPECT_FALSE(port->Completed());
    EXPECT_EQ(port->RunLost(), !made);
    EXPECT_EQ(port->MadeFile(), made ? target.string() : "");
    EXPECT_EQ(port->Report(),
              made ? "vantrel: printer output rendered to " + target.string() +
                         " (3 pages) as the run was stopped, with what had "
                         "been sent"
                   : "vantrel: " + target.string() +
                         " was not made: the run did not come to its end");
  }
  // Finished, the file is made; with nothing printed, none is.
  const auto finished = RendererPrinter(target);
  ASSERT_EQ(finished->Send(Job(1)), 0);
  ASSERT_EQ(finished->Finish(), 0);
  EXPECT_FALSE(finished->RunLost());
  EXPECT_EQ(finished->MadeFile(), target.string());
  fs::remove(target);
  const auto empty = RendererPrinter(target);
  ASSERT_EQ(empty->Send(esc + "@" + esc + "A\x04"), 0);
  ASSERT_EQ(empty->Finish(), 0);
  EXPECT_EQ(empty->MadeFile(), "");
}

// An output the spool cannot take (a full disk) is a printer failure, and
// Retry sends it again whole.
TEST_F(RenderOutputTest, AnOutputTheSpoolCannotTakeIsSentAgainWhole) {
  const fs::path target = dir_ / "labels.png";
  const std::string first = esc + "@" + esc + "A\x04" + FramedLabel("LABEL 1");
  const auto port = RendererPrinter(target);
  ASSERT_EQ(port->Send(first), 0);
  {
    // Room for a part of the next label; the renderer, started before, is
    // not held to it.
    test::FileSizeLimit limit(first.size() + 100);
    EXPECT_EQ(port->Send(FramedLabel("LABEL 2")), errorDeviceIo);
  }
  EXPECT_NE(port->Report().find("its bytes could not be kept in "),
            std::string::npos)
      << port->Report();
  EXPECT_TRUE(port->Report().ends_with(": File too large")) << port->Report();
  EXPECT_EQ(port->Send(FramedLabel("LABEL 2")), 0);
  EXPECT_EQ(port->Finish(), 0);
  const std::string rendered = ReadFile(target);
  fs::remove(target);
  EXPECT_EQ(rendered, RenderedAtOnce(first + FramedLabel("LABEL 2"), target));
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

// Each page's file is closed once written: far more pages than the
// process may hold descriptors, in a child whose limit is lowered.
TEST_F(RenderOutputTest, PagesBeyondTheDescriptorLimitAreAllWritten) {
  const fs::path input = dir_ / "run.prn";
  std::ofstream(input, std::ios::binary) << Job(11 * 150);  // 150 pages
  const fs::path target = dir_ / "labels.png";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The descriptors the test holds go, so that the limit is the room.
    std::vector<int> open;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      open.push_back(std::stoi(entry.path().filename()));
    }
    for (const int fd : open) {
      if (fd > STDERR_FILENO) close(fd);
    }
    const rlimit few{32, 32};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(3);
    RenderRequest request;
    request.input = input;
    request.output = target;
    request.dpi = 10;
    std::ostringstream out, err;
    const int code = cli::RenderAsProgram(request, out, err);
    if (code != 0) std::fputs(err.str().c_str(), stderr);
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::vector<std::string> names = Names();
  EXPECT_EQ(names.size(), 151u);  // the pages and the input
  EXPECT_TRUE(fs::exists(dir_ / "labels-150.png"));
  EXPECT_FALSE(fs::exists(dir_ / "labels-151.png"));
  EXPECT_EQ(PngSize(dir_ / "labels-150.png"), std::make_pair(40, 110));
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
  // Thirty labels more of the same picture add their places and text, not
  // their dots again (some 300 of them, thousands of bytes a label).
  size_t bytes[2] = {};
  for (const int labels : {30, 60}) {
    PageModel model;
    Interpret(Job(labels), PrinterSetup{}, model);
    const fs::path target = dir_ / ("labels" + std::to_string(labels) + ".pdf");
    ASSERT_TRUE(
        WriteFiles({model, Paper{}, 300}, *FileFormatFor(target), target, false)
            .status.ok());
    bytes[labels / 60] = ReadFile(target).size();
  }
  EXPECT_LT(bytes[1], bytes[0] + 30 * 200);
}

// cairo keeps every glyph of every style to the end of a PDF: past a
// budget of glyphs, characters of further styles are drawn plain, so that
// a stream of a thousand styles makes no thousand fonts. A few styles keep
// their own.
TEST_F(RenderOutputTest, ManyStylesMakeFewFonts) {
  const auto fonts = [&](int styles) {
    std::string stream = "\x1b@";
    for (int i = 0; i < styles; ++i) {
      // Master select, italic, script and height: 3,072 styles in all.
      stream += std::string("\x1b!") + static_cast<char>(i & 0xFF) +
                (i & 0x100 ? "\x1b\x34" : "\x1b\x35") +
                (i & 0x200 ? "\x1bS\x01" : "\x1bT") +
                (i & 0x400 ? "\x1bw\x01" : "\x1bw\x00") +
                "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\r\n";
    }
    PageModel model;
    Interpret(stream, PrinterSetup{}, model);
    const fs::path target = dir_ / "styles.pdf";
    EXPECT_TRUE(
        WriteFiles({model, Paper{}, 300}, *FileFormatFor(target), target, true)
            .status.ok());
    return Occurrences(ReadFile(target), "/Subtype /Type3");
  };
  // ESC ! 0 to 3 are two styles: its second bit, proportional spacing,
  // this printer does not have.
  EXPECT_EQ(fonts(4), 2u);
  EXPECT_LE(fonts(2048), 64u + 4u);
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

// A word in double height is shown on the line it was printed on.
TEST(TerminalViewTest, DoubleHeightStaysOnItsLine) {
  PageModel model;
  Interpret("Above\r\nLow \x1bw1Tall\x1bw0 low\r\n", PrinterSetup{}, model);
  std::ostringstream plain;
  WriteTerminalView(model, false, false, plain);
  EXPECT_EQ(plain.str(), "Above\nLow Tall low\n");
}

TEST(RenderFileTest, TheLastJobOneByNumberOrAll) {
  const test::TempDir temp;
  const fs::path file = temp.path() / "jobs.prn";
  std::ofstream(file, std::ios::binary) << Job(1) + Job(3) + Job(2);
  const auto labels = [&](RenderRequest request, std::string* messages) {
    request.input = file;
    std::ostringstream out, err;
    const int code = cli::RenderAsProgram(request, out, err);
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
  EXPECT_EQ(cli::RenderAsProgram(request, out, errors), 1);
}

// Each page as a writer sees it: its span, and where its pictures and
// texts stand, with the label number the view gives each picture.
struct SeenPage {
  PageSpan span;
  std::vector<std::pair<size_t, int>> pictures;  // number, top
  std::vector<std::pair<int, std::string>> texts;
  bool operator==(const SeenPage& other) const {
    return span.top == other.span.top && span.bottom == other.span.bottom &&
           pictures == other.pictures && texts == other.texts;
  }
};

class PageRecorder : public PageSink {
 public:
  void Page(const PageView& page) override {
    SeenPage seen{page.span, {}, {}};
    for (const size_t i : page.onPage) {
      seen.pictures.push_back({page.picturesBefore + i, page.pictures[i].top});
    }
    for (const size_t i : page.texts) {
      seen.texts.push_back(
          {page.model.texts()[i].y, page.model.texts()[i].chars});
    }
    pages.push_back(seen);
    mostMarks = std::max(
        mostMarks, page.model.images().size() + page.model.texts().size());
  }
  std::vector<SeenPage> pages;
  size_t mostMarks = 0;
};

TEST(PageStreamTest, PagesFinishedAsThePaperMovesOnAreThePagesOfTheWhole) {
  // Labels that straddle pages, on stock and on cut sheets, which are cut
  // short above a label, and at form feeds.
  const std::string stream = Job(40) + "\x0c" + Job(7);
  Paper a4{true, 210, 297, 10};
  for (const Paper& paper : {Paper{}, a4}) {
    SCOPED_TRACE(paper.cutSheet ? "cut sheets" : "stock");
    PageModel whole;
    PrinterSetup setup;
    setup.formLength = PrintableHeight(paper);
    Interpret(stream, setup, whole);
    PageRecorder expected;
    EachPage(whole, paper, expected);

    PageRecorder streamed;
    PageStream pages(paper, streamed);
    StreamInterpreter interpreter(setup, pages);
    // The first page is handed on before the stream ends.
    interpreter.Feed(stream.substr(0, stream.size() / 2));
    EXPECT_GE(streamed.pages.size(), 1u);
    interpreter.Feed(stream.substr(stream.size() / 2));
    interpreter.Finish();
    pages.End();
    EXPECT_EQ(streamed.pages, expected.pages);
    EXPECT_EQ(pages.pictures(), whole.Pictures().size());
    EXPECT_EQ(pages.texts(), whole.texts().size());
    EXPECT_GT(expected.pages.size(), 4u);
    // No page holds more than its own labels and one going on from above.
    EXPECT_LT(streamed.mostMarks, expected.mostMarks / 2);

    std::ostringstream view, streamedView;
    WriteTerminalView(whole, true, false, view);
    TerminalViewWriter writer(true, false, [&](std::string_view text) {
      streamedView << text;
      return true;
    });
    PageStream viewPages(paper, writer);
    Interpret(stream, setup, viewPages);
    viewPages.End();
    EXPECT_EQ(streamedView.str(), view.str());
  }
}

// A double-height line reaches seven pins above its place: a page is not
// finished until the paper is that far past its bottom.
TEST(PageStreamTest, DoubleHeightAtTheTopOfAPageReachesThePageAbove) {
  std::string stream;
  for (int line = 0; line < 66; ++line) stream += "x\r\n";
  stream += "\x1bw1Tall\r\nlow\r\n";
  const Paper stock;
  PrinterSetup setup;
  setup.formLength = 12 * unitsDownPerInch;  // its pages are not the stock's
  PageModel whole;
  Interpret(stream, setup, whole);
  PageRecorder expected;
  EachPage(whole, stock, expected);
  ASSERT_EQ(expected.pages.size(), 2u);
  ASSERT_EQ(expected.pages[0].texts.back().second, "Tall");

  PageRecorder streamed;
  PageStream pages(stock, streamed);
  Interpret(stream, setup, pages);
  pages.End();
  EXPECT_EQ(streamed.pages, expected.pages);
}

TEST(PageStreamTest, APageThatWouldHoldTooMuchLeavesTheRestOutAndSaysSo) {
  PageRecorder recorder;
  PageStream pages({}, recorder, 4096);
  // Text struck over and over on one line: the page never ends.
  std::string overprinted;
  for (int i = 0; i < 2000; ++i) overprinted += "OVER\r";
  Interpret(overprinted, {}, pages);
  pages.End();
  ASSERT_EQ(recorder.pages.size(), 1u);
  EXPECT_LE(recorder.mostMarks * sizeof(TextRun), 4096u);
  ASSERT_EQ(pages.Messages().size(), 1u);
  EXPECT_TRUE(pages.Messages()[0].find("marks were left out: one page held "
                                       "more than") != std::string::npos)
      << pages.Messages()[0];
}

// A mark takes what drawing it takes: bands struck over and over on one
// line fill a page by their dots, so that a page of them is bounded in
// what cairo records of it, while as many blank bands still fit.
TEST(PageStreamTest, APageHoldsMarksByWhatTheyTakeToDraw) {
  const struct {
    char column;
    bool overfull;
  } cases[] = {{'\x00', false}, {'\xFF', true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overfull ? "every pin" : "no pin");
    PageRecorder recorder;
    PageStream pages({}, recorder, 256 << 10);
    std::string struck = "\x1b@";
    for (int i = 0; i < 200; ++i) {
      struck += "\x1bK" + std::string("\x58\x00", 2) +
                std::string(88, c.column) + "\r";
    }
    Interpret(struck, {}, pages);
    pages.End();
    EXPECT_EQ(pages.Messages().size(), c.overfull ? 1u : 0u);
  }
}

// A document keeps some bytes for each of its pages: past the limit the
// pages are counted, not drawn.
TEST(PageStreamTest, PagesPastTheLimitAreCountedNotDrawn) {
  PageRecorder recorder;
  PageStream pages({}, recorder, PageStream::defaultWindowLimit, 3);
  Interpret(
      "\x1b@1\x0c"
      "2\x0c"
      "3\x0c"
      "4\x0c"
      "5\x0c",
      {}, pages);
  pages.End();
  EXPECT_EQ(recorder.pages.size(), 3u);
  EXPECT_EQ(pages.pages(), 3u);
  EXPECT_EQ(pages.Messages(),
            std::vector<std::string>{"2 pages past the first 3 were not "
                                     "drawn: a document holds no more"});
}

// The file's bytes written into a FIFO by a thread of its own, as a
// program in a pipe would.
class FifoWriter {
 public:
  FifoWriter(const fs::path& fifo, std::string bytes)
      : thread_([fifo, bytes = std::move(bytes)] {
          const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd < 0) return;
          for (std::string_view rest = bytes; !rest.empty();) {
            const ssize_t n = write(fd, rest.data(), rest.size());
            if (n <= 0) break;
            rest.remove_prefix(static_cast<size_t>(n));
          }
          close(fd);
        }) {}
  ~FifoWriter() { thread_.join(); }

 private:
  std::thread thread_;
};

TEST(RenderFileTest, APipeGivesWhatTheFileGivesForEveryChoiceOfJobs) {
  const test::TempDir temp;
  const fs::path file = temp.path() / "jobs.prn";
  const fs::path fifo = temp.path() / "jobs.fifo";
  // Big enough for many pieces; the jobs' resets fall anywhere in them.
  const std::string bytes = Job(1) + Job(30) + Job(2) + "tail" + Job(45);
  std::ofstream(file, std::ios::binary) << bytes;
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto run = [&](RenderRequest request, const fs::path& input) {
    request.input = input;
    if (!request.output.empty()) request.output = temp.path() / "page.png";
    std::ostringstream out, err;
    int code = 0;
    {
      std::optional<FifoWriter> writer;
      if (input == fifo) writer.emplace(fifo, bytes);
      code = cli::RenderAsProgram(request, out, err);
    }
    std::string result = std::to_string(code) + "\n" + out.str();
    std::string messages = err.str();
    for (size_t at;
         (at = messages.find(input.string())) != std::string::npos;) {
      messages.replace(at, input.string().size(), "INPUT");
    }
    result += messages;
    if (!request.output.empty() && code == 0) {
      result += ReadFile(request.output) + ReadFile(temp.path() / "page-2.png");
    }
    return result;
  };
  RenderRequest last, second, missing, all, list, png;
  second.jobs = JobChoice::One;
  second.jobNumber = 2;
  missing.jobs = JobChoice::One;
  missing.jobNumber = 9;
  all.jobs = JobChoice::All;
  list.listJobs = true;
  png.output = "page.png";
  png.dpi = 50;
  for (const RenderRequest& request : {last, second, missing, all, list, png}) {
    const std::string fromFile = run(request, file);
    EXPECT_EQ(run(request, fifo), fromFile);
    EXPECT_NE(fromFile.find('\n'), std::string::npos);
  }
  EXPECT_TRUE(run(list, fifo)
                  .starts_with("0\njob 1: bytes 0 to " +
                               std::to_string(Job(1).size()) +
                               ", 1 picture, 1 line of text\njob 2: bytes "))
      << run(list, fifo);
  EXPECT_EQ(Occurrences(run(last, fifo), "Label "), 45u);
  EXPECT_EQ(Occurrences(run(second, fifo), "Label "), 30u);
}

// Streamed, pages may be finished before it is known whether anything is
// printed: blank pages alone make no file with --if-printed; with
// --no-clobber a file in the way is found before a page is written.
TEST_F(RenderOutputTest, IfPrintedAndNoClobberDecideBeforeTheCommit) {
  const fs::path input = dir_ / "run.prn";
  const fs::path target = dir_ / "out.pdf";
  RenderRequest request;
  request.input = input;
  request.output = target;
  request.ifPrinted = true;
  request.replace = false;
  const auto run = [&](const std::string& bytes, std::string* messages) {
    std::ofstream(input, std::ios::binary) << bytes;
    std::ostringstream out, err;
    const int code = cli::RenderAsProgram(request, out, err);
    *messages = err.str();
    return code;
  };
  std::string messages;
  EXPECT_EQ(run(esc + "@\f\f\f", &messages), 0);
  EXPECT_EQ(messages, "vantrel-render: " + input.string() +
                          ": nothing was printed; " + target.string() +
                          " was not made\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"run.prn"});
  EXPECT_EQ(run("\f" + Job(1), &messages), 0) << messages;
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.pdf", "run.prn"}));
  EXPECT_EQ(run(Job(1), &messages), 1);
  EXPECT_EQ(messages,
            "vantrel-render: " + target.string() + " already exists\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.pdf", "run.prn"}));
}

TEST(RenderFileTest, NamesWithControlBytesAreShownWithQuestionMarks) {
  RenderRequest request;
  request.input = "/nonexistent/a\x1b[2Jb\x07.prn";
  std::ostringstream out, err;
  EXPECT_EQ(cli::RenderAsProgram(request, out, err), 1);
  EXPECT_EQ(err.str().find('\x1b'), std::string::npos);
  EXPECT_NE(err.str().find("a?[2Jb?.prn"), std::string::npos) << err.str();
}

// True when process pid has a handler of its own for signal number.
bool Catches(pid_t pid, int number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (number - 1)) & 1;
    }
  }
  return false;
}

TEST(RenderCommandTest, ASignalStopsTheRenderingAndLeavesNothingBehind) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    const test::TempDir temp;
    const fs::path fifo = temp.path() / "in.fifo";
    const fs::path pdf = temp.path() / "out.pdf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string program =
        std::string(VANTREL_COMMANDS) + "/vantrel-render";
    std::vector<std::string> words = {program, "--all-jobs", "-o", pdf.string(),
                                      fifo.string()};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                     O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr,
                          argv.data(), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    // Labels go in, and the pipe stays open: the renderer is at work with
    // its temporary file made when the signal comes.
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string labels = Job(30);
    ASSERT_EQ(write(fd, labels.data(), labels.size()),
              static_cast<ssize_t>(labels.size()));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool busy = false;
    while (!busy && std::chrono::steady_clock::now() < deadline) {
      busy = Catches(child, number) &&
             std::distance(fs::directory_iterator(temp.path()),
                           fs::directory_iterator{}) > 1;
      if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(busy);
    kill(child, number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + number);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp.path())) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"in.fifo"});
  }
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

// A vantrel of its own beside a renderer that is a script, which notes
// how it was asked (and its process number) and answers by the sheet's
// name: NOPE is refused, BROKEN fails before it reports, SILENT never
// reports.
class FakeRendererTest : public ::testing::Test {
 protected:
  FakeRendererTest() {
    std::error_code error;
    fs::create_hard_link(VANTREL_BINARY, vantrel_, error);
    if (error) fs::copy_file(VANTREL_BINARY, vantrel_);
    const fs::path renderer = temp_.path() / "vantrel-render";
    std::ofstream(renderer) << "#!/bin/sh\n"
                               "echo \"$@\" > '"
                            << asked_.string() << "'\n"
                            << "echo $$ > '" << pid_.string() << "'\n"
                            << "case \"$*\" in\n"
                               "*NOPE*)\n"
                               "  echo 'vantrel-render: no such sheet' >&2\n"
                               "  exit 2;;\n"
                               "*SILENT*) exec sleep 600;;\n"
                               "esac\n"
                               "exit 5\n";
    fs::permissions(renderer, fs::perms::owner_all);
    std::ofstream(temp_.path() / "HOME.NAM") << "names\r\n";
    std::ofstream(temp_.path() / "HOME.DAT", std::ios::binary)
        << test::DatFile({test::UniformPicture(0x81)});
    std::ofstream(temp_.path() / "list.txt") << "MEMBER\n1 HIGH STREET\n";
  }
  // The words of a mailing of one label with the set beside it.
  std::string Mailing() const {
    return " --drive A=" + temp_.path().string() + " --addresses " +
           (temp_.path() / "list.txt").string() + " --set A:HOME.DAT";
  }
  // The renderer started last is gone.
  void ExpectRendererGone() const {
    const pid_t pid = std::atoi(ReadFile(pid_).c_str());
    ASSERT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0);
  }
  const test::TempDir temp_;
  const fs::path vantrel_ = temp_.path() / "vantrel";
  const fs::path asked_ = temp_.path() / "asked";
  const fs::path pid_ = temp_.path() / "pid";
  const fs::path pdf_ = temp_.path() / "out.pdf";
  const fs::path sent_ = temp_.path() / "sent";
};

// vantrel has the renderer beside it settle a --sheet product before the
// first label, and reads no template itself: the renderer's reason comes
// through as it said it, its refusal (status 2) is the run's, and a
// renderer that fails otherwise, or does not answer within the printer's
// time-out, is named and stopped. A run to a PDF starts its one renderer
// for this; a print command's renderer runs once the run is spooled, so
// a check of its own comes first. Nothing is printed either way.
TEST_F(FakeRendererTest, VantrelHasTheRendererSettleTheSheetFirst) {
  struct Case {
    std::string words;
    int status;
    std::string said;
    std::string asked;
  };
  const std::string refused = "vantrel-render: no such sheet\n";
  const std::string renderer = " --all-jobs --no-clobber --if-printed";
  const std::string intoPdf = " -o " + pdf_.string() + " - --report-fd 3\n";
  const std::vector<Case> cases = {
      {Mailing() + " --sheet NOPE --first-label 3 --printer " + pdf_.string(),
       2, refused, renderer + " --sheet NOPE --first-label 3" + intoPdf},
      {Mailing() + " --sheet NOPE --first-label 3 --printer-command touch " +
           sent_.string(),
       2, refused, " --check-sheet --sheet NOPE --first-label 3\n"},
      // The full screen is refused before it asks for a terminal.
      {" --sheet NOPE --first-label 3 --printer " + pdf_.string(), 2, refused,
       renderer + " --sheet NOPE --first-label 3" + intoPdf},
      {Mailing() + " --sheet BROKEN --first-label 3 --printer " + pdf_.string(),
       1,
       "vantrel: the sheet BROKEN could not be checked: vantrel-render "
       "exited with status 5\n",
       renderer + " --sheet BROKEN --first-label 3" + intoPdf},
      {Mailing() + " --sheet BROKEN --printer-command touch " + sent_.string(),
       1,
       "vantrel: the sheet BROKEN could not be checked: vantrel-render "
       "exited with status 5\n",
       " --check-sheet --sheet BROKEN\n"},
      {Mailing() + " --sheet SILENT --printer-timeout 1 --printer " +
           pdf_.string(),
       1,
       "vantrel: the sheet SILENT could not be checked: vantrel-render did "
       "not answer within 1000 ms\n",
       renderer + " --sheet SILENT" + intoPdf},
  };
  const fs::path messages = temp_.path() / "messages";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string command = vantrel_.string() + c.words +
                                " </dev/null >/dev/null 2>" + messages.string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(ReadFile(messages), c.said);
    EXPECT_EQ(" " + ReadFile(asked_), c.asked);
    ExpectRendererGone();
    EXPECT_FALSE(fs::exists(pdf_));
    EXPECT_FALSE(fs::exists(sent_));
  }
}

// A signal while vantrel waits for the renderer's answer ends the run as
// any signal does, and the renderer with it.
TEST_F(FakeRendererTest, ASignalEndsTheWaitForTheSheet) {
  const fs::path status = temp_.path() / "status";
  // The signal is sent once the renderer has been asked: vantrel waits.
  const std::string script =
      vantrel_.string() + Mailing() +
      " --sheet SILENT --printer-timeout 600 --printer " + pdf_.string() +
      " </dev/null >/dev/null 2>/dev/null & run=$!\n"
      "tries=0; while [ ! -s '" +
      pid_.string() +
      "' ] && [ $tries -lt 6000 ]; do sleep 0.01; tries=$((tries + 1)); "
      "done\n"
      "kill -TERM $run; wait $run; echo $? > '" +
      status.string() + "'\n";
  ASSERT_EQ(std::system(script.c_str()), 0);
  EXPECT_EQ(ReadFile(status), "143\n");
  ExpectRendererGone();
  EXPECT_FALSE(fs::exists(pdf_));
}

// A product that takes the labels is settled by the run's one renderer,
// which then renders it: the template folders are read once, and no
// second renderer is started.
TEST(RenderCommandTest, ASheetRunStartsOneRenderer) {
  const test::TempDir temp;
  const fs::path vantrel = temp.path() / "vantrel";
  std::error_code error;
  fs::create_hard_link(VANTREL_BINARY, vantrel, error);
  if (error) fs::copy_file(VANTREL_BINARY, vantrel);
  const fs::path starts = temp.path() / "starts";
  const fs::path renderer = temp.path() / "vantrel-render";
  std::ofstream(renderer) << "#!/bin/sh\necho started >> '" << starts.string()
                          << "'\nexec '" << VANTREL_COMMANDS
                          << "/vantrel-render' \"$@\"\n";
  fs::permissions(renderer, fs::perms::owner_all);
  const fs::path config = temp.path() / "config";
  const fs::path templates = config / "libglabels" / "templates";
  fs::create_directories(templates);
  fs::copy_file(
      fs::path(VANTREL_TEST_DATA) / "sheets" / "layouts-templates.xml",
      templates / "layouts-templates.xml");
  std::ofstream(temp.path() / "HOME.NAM") << "names\r\n";
  std::ofstream(temp.path() / "HOME.DAT", std::ios::binary)
      << test::DatFile({test::UniformPicture(0x81)});
  std::ofstream(temp.path() / "list.txt") << "MEMBER\n1 HIGH STREET\n";
  const fs::path pdf = temp.path() / "out.pdf";
  const std::string command =
      "XDG_CONFIG_HOME='" + config.string() + "' XDG_DATA_DIRS='" +
      (temp.path() / "none").string() + "' " + vantrel.string() +
      " --drive A=" + temp.path().string() + " --addresses " +
      (temp.path() / "list.txt").string() + " --set A:HOME.DAT --quiet" +
      " --sheet 5160 --printer " + pdf.string() +
      " </dev/null >/dev/null 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(starts), "started\n");
  EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
}

// A product refused is told as a check would tell it: the refusal alone,
// not the warnings a rendering adds (here, the templates passed over).
TEST(RenderCommandTest, VantrelTellsTheRefusalAlone) {
  const test::TempDir temp;
  const fs::path templates = temp.path() / "libglabels" / "templates";
  fs::create_directories(templates);
  fs::copy_file(fs::path(VANTREL_TEST_DATA) / "sheets" / "broken-templates.xml",
                templates / "broken-templates.xml");
  std::ofstream(temp.path() / "list.txt") << "MEMBER\n1 HIGH STREET\n";
  const fs::path pdf = temp.path() / "out.pdf";
  const fs::path messages = temp.path() / "messages";
  const std::string command =
      "XDG_CONFIG_HOME='" + temp.path().string() + "' " +
      std::string(VANTREL_BINARY) + " --addresses " +
      (temp.path() / "list.txt").string() +
      " --set A:HOME.DAT --sheet 5160 --first-label 31 --printer " +
      pdf.string() + " </dev/null >/dev/null 2>" + messages.string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFile(messages),
            "vantrel-render: --first-label 31: Avery 5160 has 30 labels a "
            "sheet\n");
  EXPECT_FALSE(fs::exists(pdf));
}

// The real renderer's refusal, in its own words.
TEST(RenderCommandTest, VantrelRefusesAnUnknownSheetBeforeTheFirstLabel) {
  const test::TempDir temp;
  std::ofstream(temp.path() / "list.txt") << "MEMBER\n1 HIGH STREET\n";
  const fs::path pdf = temp.path() / "out.pdf";
  const fs::path messages = temp.path() / "messages";
  const std::string command =
      std::string(VANTREL_BINARY) + " --addresses " +
      (temp.path() / "list.txt").string() +
      " --set A:HOME.DAT --sheet no-such-product --printer " + pdf.string() +
      " </dev/null >/dev/null 2>" + messages.string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFile(messages),
            "vantrel-render: no label sheet no-such-product is known: "
            "vantrel-render --list-sheets shows them\n");
  EXPECT_FALSE(fs::exists(pdf));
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

// A program that starts the renderer reads what it made from its report,
// never from its messages: a line for each message, one at the end.
TEST_F(RenderOutputTest, TheReportTellsAProgramWhatWasMade) {
  const fs::path input = dir_ / "in put.prn";
  const fs::path report = dir_ / "report";
  const auto run = [&](const std::string& options, const std::string& bytes) {
    std::ofstream(input, std::ios::binary) << bytes;
    const std::string line = std::string(VANTREL_COMMANDS) +
                             "/vantrel-render --report-fd 3 " + options + " '" +
                             input.string() + "' 3>'" + report.string() +
                             "' 2>/dev/null";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    std::vector<ReportLine> lines = ReadReportLines(ReadFile(report));
    fs::remove(input);
    fs::remove(report);
    return lines;
  };
  const fs::path pdf = dir_ / "run one.pdf";
  // Cut inside a picture: the renderer's error, and the run still made.
  std::vector<ReportLine> lines =
      run("-o '" + pdf.string() + "'", Job(3) + esc + "LX");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tag, "NOTE");
  EXPECT_EQ(lines[0].Get("severity"), "error");
  EXPECT_EQ(lines[0].Get("about"), input.string());
  EXPECT_TRUE(lines[0].Get("text")->starts_with("the stream ends inside"))
      << *lines[0].Get("text");
  EXPECT_EQ(lines[1].tag, "DONE");
  const std::vector<std::pair<std::string, std::string>> done = {
      {"status", "0"},          {"made", "yes"},
      {"output", pdf.string()}, {"pages", "1"},
      {"pictures", "3"},        {"labels", "yes"},
      {"printed", "yes"},       {"bytes", std::to_string(Job(3).size() + 3)}};
  EXPECT_EQ(lines[1].values, done);
  EXPECT_TRUE(fs::exists(pdf));
  fs::remove(pdf);
  // Nothing printed: no file, and the report says so.
  lines = run("--if-printed -o '" + pdf.string() + "'", esc + "@");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Get("made"), "no");
  EXPECT_EQ(lines[0].Get("printed"), "no");
  EXPECT_EQ(lines[0].Get("output"), pdf.string());
  EXPECT_FALSE(fs::exists(pdf));
}

// With a sheet, the report says READY once the product can take the
// labels, before the input is read; a refused one gives no READY: line.
TEST_F(RenderOutputTest, TheReportSaysReadyOnceTheSheetIsSettled) {
  const fs::path input = dir_ / "run.prn";
  std::ofstream(input, std::ios::binary) << Job(1);
  const fs::path report = dir_ / "report";
  const auto tags = [&](const std::string& sheet, int status) {
    const std::string line = std::string(VANTREL_COMMANDS) +
                             "/vantrel-render --report-fd 3 --sheet " + sheet +
                             " -o '" + (dir_ / "out.pdf").string() + "' '" +
                             input.string() + "' 3>'" + report.string() +
                             "' 2>/dev/null";
    const int ended = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == status) << line;
    std::vector<std::string> seen;
    for (const ReportLine& reported : ReadReportLines(ReadFile(report))) {
      seen.push_back(reported.tag + " " + reported.Get("sheet").value_or("") +
                     reported.Get("status").value_or(""));
    }
    return seen;
  };
  EXPECT_EQ(tags("5160", 0),
            (std::vector<std::string>{"READY 5160", "DONE 0"}));
  EXPECT_EQ(tags("no-such-product", 2),
            (std::vector<std::string>{"NOTE ", "DONE 2"}));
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
