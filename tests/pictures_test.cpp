// The picture tool on real directories: sets found as the program finds
// them, export and import round trips, appending, and every refusal with
// the old files left as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "cli/tools/pictures_options.h"
#include "file_size_limit.h"
#include "needed_program.h"
#include "pictures/contact_sheet.h"
#include "pictures/images.h"
#include "pictures/picture_rows.h"
#include "pictures/safe_files.h"
#include "pictures/set_files.h"
#include "pictures/tool.h"
#include "platform/ascii.h"
#include "platform/host/host_drive.h"
#include "read_file.h"
#include "temp_dir.h"
#include "wait_for.h"

// fontconfig keeps its font cache for the life of the process, by design;
// the text of contact sheets loads it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace vantrel::pictures {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

const fs::path samples = VANTREL_PICTURES;
const fs::path art = VANTREL_ART;

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every file of a directory with its bytes: what "unchanged" means.
std::map<std::string, std::string> Snapshot(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    files[entry.path().filename().string()] =
        entry.is_regular_file() ? ReadFile(entry.path()) : "<directory>";
  }
  return files;
}

std::string Picture(char fill) { return std::string(pictureBytes, fill); }

struct Outcome {
  bool done = false;
  std::string out;
  std::string error;
};

// Runs a command line of the tool in this process.
Outcome Tool(const std::vector<std::string>& arguments) {
  const cli::PicturesOptions options = cli::ParsePicturesOptions(arguments);
  EXPECT_EQ(options.action, cli::Action::Run) << options.usageError;
  std::ostringstream out;
  Outcome outcome;
  HostDrive files("/");
  try {
    RunPictures(options.request, files, {out, true, 100});
    outcome.done = true;
  } catch (const PicturesError& error) {
    outcome.error = error.what();
  }
  outcome.out = out.str();
  return outcome;
}

class PicturesTest : public ::testing::Test {
 protected:
  std::string At(const std::string& relative) const {
    return (root / relative).string();
  }

  test::TempDir directory;
  const fs::path& root = directory.path();
  HostDrive files{"/"};  // the sets are found on it
};

TEST_F(PicturesTest, SetsAreFoundByTheProgramsRules) {
  for (const char* name :
       {"home.dat", "HOME.NAM", "PICS.NAM", "ONLY.DAT", "TOOLONGNAME.DAT",
        "TOOLONGNAME.NAM", "BOTH.DAT", "BOTH.NAM", "BOTH.SHP", "BOTH.SDR",
        "MIXED.SHP", "MIXED.NAM", "a+b.dat", "a+b.nam"}) {
    Write(root / name, Picture(0));
  }
  // A directory named like a companion file counts as the program counts it.
  fs::create_directory(root / "OLD.SDR");
  Write(root / "OLD.SHP", "");
  // More pictures than the program's 16-bit count: said so.
  Write(root / "HUGE.DAT", "");
  fs::resize_file(root / "HUGE.DAT", 32768u * pictureBytes);
  Write(root / "HUGE.NAM", "");
  std::vector<std::string> found;
  for (const SetLocation& set : FindSets(files, root)) {
    found.push_back(set.DosName() + "=" + set.pictureFile);
  }
  EXPECT_EQ(found,
            (std::vector<std::string>{"BOTH.DAT=BOTH.DAT", "BOTH.SHP=BOTH.SHP",
                                      "HOME.DAT=home.dat", "HUGE.DAT=HUGE.DAT",
                                      "OLD.SHP=OLD.SHP"}));

  const Outcome listed = Tool({"list", root.string()});
  EXPECT_EQ(listed.out,
            "BOTH.DAT      1 picture\n"
            "BOTH.SHP      1 picture\n"
            "HOME.DAT      1 picture\n"
            "HUGE.DAT      32768 pictures, more than the program opens\n"
            "OLD.SHP       0 pictures\n");

  // Named in any case, with or without the extension while it is the only
  // one of its name.
  EXPECT_EQ(LocateSet(files, root / "Home").pictureFile, "home.dat");
  EXPECT_EQ(LocateSet(files, root / "HOME.nam").companionFile, "HOME.NAM");
  EXPECT_EQ(Tool({"list", At("BOTH")}).error,
            root.string() +
                " holds both BOTH.DAT and BOTH.SHP: name one of "
                "them");
}

TEST_F(PicturesTest, ExportThenImportGivesTheSameBytes) {
  const struct {
    std::string set;
    std::vector<std::string> exportOptions;
  } cases[] = {
      {"HOME.DAT", {"--format", "text"}},
      {"NATURE.DAT", {"--scale", "4"}},
      {"SHAPES.SHP", {}},
      {"SHAPES.SHP", {"--format", "pbm", "--scale", "2"}},
  };
  for (const auto& c : cases) {
    const fs::path out = root / "out";
    std::vector<std::string> command{"export", (samples / c.set).string(),
                                     "--to", out.string()};
    command.insert(command.end(), c.exportOptions.begin(),
                   c.exportOptions.end());
    ASSERT_TRUE(Tool(command).done);
    const Outcome imported = Tool(
        {"import", At("NEW" + c.set.substr(c.set.find('.'))), out.string()});
    ASSERT_TRUE(imported.done) << imported.error;
    const SetLocation original = LocateSet(files, samples / c.set);
    const SetLocation copy =
        LocateSet(files, root / ("NEW" + c.set.substr(c.set.find('.'))));
    EXPECT_EQ(ReadFile(copy.PicturePath()), ReadFile(original.PicturePath()))
        << c.set;
    EXPECT_EQ(ReadFile(copy.CompanionPath()),
              ReadFile(original.CompanionPath()))
        << c.set;
    fs::remove_all(out);
    fs::remove(copy.PicturePath());
    fs::remove(copy.CompanionPath());
  }
}

TEST_F(PicturesTest, TheSampleLibraryIsItsTextArt) {
  // The build imported the art; exported again as text it is the art itself.
  for (const char* set : {"HOME.dat", "NATURE.dat", "SHAPES.shp"}) {
    const fs::path out = root / set;
    ASSERT_TRUE(Tool({"export", (samples / AsciiUpper(set)).string(), "--to",
                      out.string(), "--format", "text"})
                    .done);
    EXPECT_EQ(Snapshot(out), Snapshot(art / set)) << set;
  }
  // Each SHP record: the picture number, two zero bytes, the picture, a
  // zero byte.
  const std::string shp = ReadFile(samples / "SHAPES.SHP");
  ASSERT_EQ(shp.size(), 5u * 577);
  for (int n = 1; n <= 5; ++n) {
    const std::string record =
        shp.substr(static_cast<size_t>(n - 1) * 577, 577);
    EXPECT_EQ(record.substr(0, 4),
              std::string({static_cast<char>(n), 0, 0, 0}));
    EXPECT_EQ(record.back(), '\0');
  }
}

TEST_F(PicturesTest, AppendingKeepsEveryPictureNumber) {
  const std::string first = Picture('\x11');
  const std::string second = Picture('\x22');
  const std::string added = Picture('\x7e');
  Write(root / "logo.txt", PictureToTextArt(added));
  const struct {
    std::string set;
    std::string old;
    std::string expected;  // the picture file after the append
    std::string names;
  } cases[] = {
      // A short last record that the program counts is made whole.
      {"SHORT.DAT", first + second.substr(0, 400),
       first + second.substr(0, 400) + std::string(172, '\0') + added,
       "one\r\ntwo\r\nlogo\r\n"},
      // Less than half a record is no picture, and is not kept.
      {"CRUMB.DAT", first + second.substr(0, 100), first + added,
       "one\r\nlogo\r\n"},
      // Exactly half of the second record: the count rounds to the even 2.
      {"HALF.DAT", first + second.substr(0, 286),
       first + second.substr(0, 286) + std::string(286, '\0') + added,
       "one\r\ntwo\r\nlogo\r\n"},
      {"SHORT.SHP", std::string(4, 'h') + first + "t" + std::string(300, 'x'),
       std::string(4, 'h') + first + "t" + std::string(300, 'x') +
           std::string(277, '\0') + std::string("\3\0\0\0", 4) + added + '\0',
       "one\r\ntwo\r\nlogo\r\n"},
  };
  for (const auto& c : cases) {
    const SetLocation set = LocateSet(files, root / c.set);
    Write(set.PicturePath(), c.old);
    Write(set.CompanionPath(), "one\r\ntwo\r\n");
    const Outcome outcome =
        Tool({"import", "--append", At(c.set), At("logo.txt")});
    ASSERT_TRUE(outcome.done) << outcome.error;
    EXPECT_EQ(ReadFile(set.PicturePath()), c.expected) << c.set;
    EXPECT_EQ(ReadFile(set.CompanionPath()), c.names) << c.set;
    const PictureSet read = ReadSet(LocateSet(files, root / c.set));
    EXPECT_EQ(read.pictures.back(), added) << c.set;
    EXPECT_EQ(read.NameOf(read.pictures.size() - 1), "logo");
  }
  EXPECT_EQ(Tool({"import", "--append", At("SHORT.DAT"), At("logo.txt")}).out,
            At("SHORT.DAT") + ": picture 4 added\n");
  Write(root / "CRUMB.DAT", first + second.substr(0, 100));
  EXPECT_EQ(Tool({"import", "--append", At("CRUMB.DAT"), At("logo.txt")}).out,
            At("CRUMB.DAT") +
                ": picture 2 added\n"
                "  100 bytes at the end of the old file, less than half a "
                "picture and never counted as one, are left out\n");
}

TEST_F(PicturesTest, AnotherProgramsCompanionFileIsKeptAndGivesNoNames) {
  const std::string binary("\x01\x00\xff\x13 old names", 14);
  Write(root / "OLD.DAT", Picture(0) + Picture('\x01'));
  Write(root / "OLD.NAM", binary);
  EXPECT_EQ(Tool({"list", At("OLD.DAT")}).out,
            "OLD.DAT: 2 pictures, OLD.NAM is not a list of names\n"
            "  1  (blank)\n"
            "  2\n");
  Write(root / "new.pbm", PictureToPbm(Picture('\xff'), 1, ""));
  EXPECT_EQ(Tool({"import", "--append", At("OLD.DAT"), At("new.pbm")}).out,
            At("OLD.DAT") +
                ": picture 3 added\n"
                "  OLD.NAM is not a list of names and stays as it was\n");
  EXPECT_EQ(ReadFile(root / "OLD.NAM"), binary);
  EXPECT_EQ(ReadFile(root / "OLD.DAT"),
            Picture(0) + Picture('\x01') + Picture('\xff'));
}

TEST_F(PicturesTest, ReplacingAndNamingThePictures) {
  Write(root / "a.txt", PictureToTextArt(Picture('\x0f')));
  Write(root / "b.png", PictureToPng(Picture('\xf0'), 2, true));
  Write(root / "SET.DAT", Picture(1) + Picture(2) + Picture(3));
  Write(root / "SET.NAM", "x\r\ny\r\nz\r\n");
  ASSERT_TRUE(Tool({"import", "--replace", "--name", "Caf\xc3\xa9",
                    At("SET.DAT"), At("a.txt"), At("b.png")})
                  .done);
  EXPECT_EQ(ReadFile(root / "SET.DAT"), Picture('\x0f') + Picture('\xf0'));
  EXPECT_EQ(ReadFile(root / "SET.NAM"), "Caf\x82\r\nb\r\n");
  EXPECT_EQ(Tool({"import", At("TWO.DAT"), "--name", "a", "--name", "b",
                  "--name", "c", At("a.txt"), At("b.png")})
                .error,
            "3 names given for 2 images");
}

// Imports that must fail, each leaving the directory exactly as it was.
TEST_F(PicturesTest, EveryRefusalLeavesTheOldFiles) {
  Write(root / "OLD.DAT", Picture('\x55'));
  Write(root / "OLD.NAM", "old\r\n");
  Write(root / "good.txt", PictureToTextArt(Picture('\x0f')));
  Write(root / "bad.png", "\x89PNG\r\n\x1a\n and then nothing");
  ASSERT_EQ(mkfifo((root / "pipe.png").c_str(), 0600), 0);
  const auto before = Snapshot(root);
  const struct {
    std::vector<std::string> command;
    std::string message;
  } cases[] = {
      {{"import", At("OLD.DAT"), At("good.txt")},
       At("OLD.DAT") +
           " already exists: --append adds the pictures to it, --replace "
           "writes it anew"},
      {{"import", At("old.nam"), At("good.txt")}, At("OLD.DAT") + " already"},
      {{"import", At("LONGERNAME.DAT"), At("good.txt")},
       "'LONGERNAME.DAT' is not a valid DOS name"},
      {{"import", At("MY LOGO.DAT"), At("good.txt")},
       "'MY LOGO.DAT' is not a valid DOS name"},
      {{"import", At("A+B.SHP"), At("good.txt")}, "'A+B.SHP' is not a valid"},
      {{"import", At("LOGO.PCX"), At("good.txt")},
       "'LOGO.PCX' is not a picture set"},
      {{"import", "--append", At("OLD.DAT"), At("good.txt"), At("bad.png")},
       root.string() + "/bad.png: the PNG image cannot be read"},
      {{"import", "--append", At("OLD.DAT"), At("pipe.png")},
       "cannot read " + At("pipe.png") + ": not a file"},
      {{"import", "--append", At("OLD.DAT"), At("missing.png")},
       "cannot read " + root.string() + "/missing.png: No such file"},
      {{"import", At("NEW.DAT"), At("good.txt"), root.string()},
       root.string() + "/bad.png: the PNG image cannot be read"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Tool(c.command);
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(outcome.error.starts_with(c.message)) << outcome.error;
    EXPECT_EQ(Snapshot(root), before) << c.message;
  }
}

// An output that is one of the files read, under whatever name, is
// refused before anything is written, --force or not.
TEST_F(PicturesTest, NoOutputIsOneOfTheFilesRead) {
  Write(root / "OLD.DAT", Picture('\x55') + Picture('\x66'));
  Write(root / "OLD.NAM", "a\r\nb\r\n");
  fs::create_directory(root / "art");
  fs::create_symlink(root / "OLD.NAM", root / "art" / "01-a.txt");
  fs::create_hard_link(root / "OLD.DAT", root / "sheet.png");
  fs::create_symlink(root / "OLD.DAT", root / "sheet-3.png");
  fs::create_hard_link(root / "OLD.NAM", root / "names.txt");
  fs::create_directory(root / "images");
  fs::create_symlink(root / "OLD.DAT", root / "images" / "old.txt");
  const auto before = Snapshot(root);
  const auto beforeArt = Snapshot(root / "art");
  const std::string why = "; a command never writes into a file it reads";
  const struct {
    std::vector<std::string> command;
    std::string message;
  } cases[] = {
      {{"export", At("OLD.DAT"), "--to", At("art"), "--format", "text",
        "--force"},
       "the export " + At("art/01-a.txt") +
           " is the same file as the "
           "companion file " +
           At("OLD.NAM") + why},
      {{"export", At("OLD.DAT"), "--sheet", At("sheet.png"), "--force"},
       "the export " + At("sheet.png") +
           " is the same file as the picture "
           "file " +
           At("OLD.DAT") + why},
      {{"import", "--append", At("OLD.DAT"), At("names.txt")},
       "the companion file " + At("OLD.NAM") +
           " is the same file as the "
           "image " +
           At("names.txt") + why},
      {{"import", "--replace", At("OLD.DAT"), At("images")},
       "the picture file " + At("OLD.DAT") +
           " is the same file as the "
           "image " +
           At("images/old.txt") + why},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Tool(c.command);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.error, c.message);
    EXPECT_EQ(Snapshot(root), before) << c.message;
    EXPECT_EQ(Snapshot(root / "art"), beforeArt) << c.message;
  }
  // A later page, which a sheet of fewer pages removes.
  fs::remove(root / "sheet.png");
  const Outcome laterPage =
      Tool({"export", At("OLD.DAT"), "--sheet", At("sheet.png"), "--force"});
  EXPECT_EQ(laterPage.error, "the export " + At("sheet-3.png") +
                                 " is the same file as the picture file " +
                                 At("OLD.DAT") + why);
  EXPECT_EQ(ReadFile(root / "OLD.DAT"), Picture('\x55') + Picture('\x66'));
}

TEST_F(PicturesTest, AFullDiskLeavesTheOldFiles) {
  Write(root / "OLD.DAT", Picture('\x55') + Picture('\x66'));
  Write(root / "OLD.NAM", "a\r\nb\r\n");
  Write(root / "good.txt", PictureToTextArt(Picture('\x0f')));
  const auto before = Snapshot(root);
  Outcome outcome;
  {
    test::FileSizeLimit limit(2 * pictureBytes + 100);
    outcome = Tool({"import", "--append", At("OLD.DAT"), At("good.txt")});
  }
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(outcome.error,
            "cannot write " + root.string() + "/OLD.DAT: File too large");
  EXPECT_EQ(Snapshot(root), before);
}

TEST_F(PicturesTest, ALargeExportOnAFullDiskLeavesNothing) {
  std::string data;
  for (int n = 0; n < 12; ++n) data += Picture(static_cast<char>(n * 17));
  Write(root / "MANY.DAT", data);
  Write(root / "MANY.NAM", "");
  const fs::path out = root / "out";
  fs::create_directory(out);
  Outcome outcome;
  {
    test::FileSizeLimit limit(50);
    outcome = Tool({"export", At("MANY.DAT"), "--to", out.string()});
  }
  EXPECT_TRUE(outcome.error.starts_with("cannot write " + out.string()))
      << outcome.error;
  EXPECT_TRUE(Snapshot(out).empty());
  ASSERT_TRUE(Tool({"export", At("MANY.DAT"), "--to", out.string()}).done);
  EXPECT_EQ(Snapshot(out).size(), 12u);
  EXPECT_TRUE(fs::exists(out / "12.png"));
}

// Makes a directory refuse new files: as root, whom permission bits do not
// stop, with the immutable flag.
class ReadOnlyDirectory {
 public:
  explicit ReadOnlyDirectory(const fs::path& directory) : path_(directory) {
    if (geteuid() != 0) {
      fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
      applied_ = true;
      return;
    }
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      applied_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
  }
  ~ReadOnlyDirectory() {
    if (!applied_) return;
    if (geteuid() != 0) {
      fs::permissions(path_, fs::perms::owner_all);
      return;
    }
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
  }
  bool Applied() const { return applied_; }

 private:
  fs::path path_;
  bool applied_ = false;
};

TEST_F(PicturesTest, AReadOnlyDirectoryLeavesTheOldFiles) {
  const fs::path sets = root / "sets";
  fs::create_directory(sets);
  Write(sets / "OLD.SHP", std::string(577, 'x'));
  Write(sets / "OLD.SDR", "a\r\n");
  Write(root / "good.txt", PictureToTextArt(Picture('\x0f')));
  const auto before = Snapshot(sets);
  Outcome outcome;
  {
    const ReadOnlyDirectory readOnly(sets);
    if (!readOnly.Applied()) {
      GTEST_SKIP() << "running as root where the immutable flag cannot be "
                      "set: permission bits do not stop root";
    }
    outcome = Tool(
        {"import", "--append", (sets / "OLD.SHP").string(), At("good.txt")});
  }
  EXPECT_FALSE(outcome.done);
  EXPECT_TRUE(
      outcome.error.starts_with("cannot write in " + sets.string() + ": "))
      << outcome.error;
  EXPECT_EQ(Snapshot(sets), before);
}

TEST_F(PicturesTest, ExportRefusesToOverwriteWithoutForce) {
  const fs::path out = root / "out";
  ASSERT_TRUE(Tool({"export", (samples / "HOME.DAT").string(), "--to",
                    out.string(), "--pictures", "2,4-", "--format", "pbm"})
                  .done);
  EXPECT_EQ(Snapshot(out).size(), 3u);
  EXPECT_TRUE(fs::exists(out / "02-house.pbm"));
  EXPECT_TRUE(fs::exists(out / "05-car.pbm"));
  Write(out / "05-car.pbm", "mine");
  const auto before = Snapshot(out);
  const Outcome again = Tool({"export", (samples / "HOME.DAT").string(), "--to",
                              out.string(), "--format", "pbm"});
  EXPECT_EQ(again.error, (out / "02-house.pbm").string() + " already exists");
  EXPECT_EQ(Snapshot(out), before);
  // Images and a sheet are one group: a sheet that is there stops both.
  Write(root / "sheet.pdf", "mine");
  EXPECT_EQ(Tool({"export", (samples / "HOME.DAT").string(), "--to",
                  (root / "more").string(), "--sheet", At("sheet.pdf")})
                .error,
            At("sheet.pdf") + " already exists");
  EXPECT_FALSE(fs::exists(root / "more" / "01-envelope.png"));
  EXPECT_TRUE(Tool({"export", (samples / "HOME.DAT").string(), "--to",
                    out.string(), "--format", "pbm", "--force"})
                  .done);
  EXPECT_NE(ReadFile(out / "05-car.pbm"), "mine");
  EXPECT_EQ(Tool({"export", (samples / "HOME.DAT").string(), "--to",
                  out.string(), "--pictures", "6"})
                .error,
            "HOME.DAT holds 5 pictures: there is no picture 6");
}

TEST_F(PicturesTest, ContactSheetsHoldEveryPictureWithItsNumber) {
  // More pictures than a page holds: two PNG pages.
  const int count = PicturesPerSheetPage() + 1;
  std::string data;
  for (int n = 0; n < count; ++n) data += Picture(n == count - 1 ? '\xff' : 0);
  Write(root / "MANY.DAT", data);
  Write(root / "MANY.NAM", "");
  ASSERT_TRUE(
      Tool({"export", At("MANY.DAT"), "--sheet", At("sheet.png")}).done);
  // Named as vantrel-render names its pages.
  EXPECT_TRUE(fs::exists(root / "sheet.png"));
  ASSERT_TRUE(fs::exists(root / "sheet-2.png"));
  EXPECT_FALSE(fs::exists(root / "sheet-3.png"));
  // The second page holds one picture, all dots: black at its top left.
  const InkImage page =
      DecodeImage(ReadFile(root / "sheet-2.png"), false, "page");
  EXPECT_EQ(page.width, 1240);
  const auto inkAt = [&](double xPt, double yPt) {
    const int x = static_cast<int>(xPt * sheetPngDpi / 72);
    const int y = static_cast<int>(yPt * sheetPngDpi / 72);
    return page.ink[static_cast<size_t>(y) * page.width + x];
  };
  EXPECT_EQ(inkAt(30 + 2, 30 + 24 + 2), 255);
  EXPECT_EQ(inkAt(30 + 120, 30 + 24 + 70), 255);
  EXPECT_EQ(inkAt(30 + 200, 30 + 24 + 30), 0);

  // A page an earlier sheet of the name had is in the way of a new one;
  // replaced, the earlier sheet goes whole and the new one counts its
  // pages.
  fs::remove(root / "sheet.png");
  fs::remove(root / "sheet-2.png");
  Write(root / "sheet-4.png", "an earlier sheet");
  EXPECT_EQ(Tool({"export", At("MANY.DAT"), "--sheet", At("sheet.png")}).error,
            At("sheet-4.png") + " already exists");
  const auto replaced =
      Tool({"export", At("MANY.DAT"), "--sheet", At("sheet.png"), "--force"});
  ASSERT_TRUE(replaced.done) << replaced.error;
  EXPECT_EQ(replaced.out, "wrote the contact sheet " + At("sheet.png") +
                              " to sheet-2.png (2 pages, " +
                              std::to_string(count) + " pictures)\n");
  EXPECT_FALSE(fs::exists(root / "sheet-4.png"));
  EXPECT_TRUE(fs::exists(root / "sheet-2.png"));

  ASSERT_TRUE(Tool({"export", (samples / "HOME.DAT").string(), "--sheet",
                    At("home.pdf")})
                  .done);
  const std::string pdf = ReadFile(root / "home.pdf");
  EXPECT_TRUE(pdf.starts_with("%PDF-"));
  // The numbers and names as text, where poppler's pdftotext is at hand.
  const std::string text = (root / "home.txt").string();
  const std::string command =
      "pdftotext -layout '" + At("home.pdf") + "' '" + text + "' 2>/dev/null";
  if (std::system(command.c_str()) == 0) {
    const std::string words = ReadFile(text);
    for (const char* label : {"1 envelope", "2 house", "3 gift", "4 bell",
                              "5 car", "HOME.DAT: 5 pictures"}) {
      EXPECT_NE(words.find(label), std::string::npos) << label << "\n" << words;
    }
  }
}

TEST_F(PicturesTest, ALongNameIsCutWhenRead) {
  // A name of 100,000 characters: read as its first 64, in the list and on
  // a contact sheet; an append keeps it whole in the companion file.
  const std::string longName(100000, 'n');
  Write(root / "LONG.DAT", Picture('\x0f'));
  Write(root / "LONG.NAM", longName + "\r\n");
  EXPECT_EQ(Tool({"list", At("LONG.DAT")}).out,
            "LONG.DAT: 1 picture\n  1  " + std::string(64, 'n') + "\n");
  EXPECT_TRUE(Tool({"export", At("LONG.DAT"), "--sheet", At("long.png")}).done);
  Write(root / "more.txt", PictureToTextArt(Picture('\x01')));
  ASSERT_TRUE(
      Tool({"import", "--append", At("LONG.DAT"), At("more.txt")}).done);
  EXPECT_EQ(ReadFile(root / "LONG.NAM"), longName + "\r\nmore\r\n");
}

TEST(PictureViewTest, PicturesStandSideBySideAsTheWidthAllows) {
  const std::string full(pictureBytes, '\xff');
  const std::string blank(pictureBytes, '\0');
  const std::vector<ShownPicture> shown{
      {1, "star", full},
      {2, "a name longer than the picture is wide", blank},
      {3, "", full}};
  // 80 columns hold one block of 44; 90 two with their gap.
  const std::vector<std::string> narrow = PictureRows(shown, 80, false, true);
  ASSERT_EQ(narrow.size(), 3u * 14 + 2);
  EXPECT_EQ(narrow[0], "1 star");
  EXPECT_EQ(narrow[1], std::string(44, '#'));
  EXPECT_EQ(narrow[14], "");
  EXPECT_EQ(narrow[15], "2 a name longer than the picture is wide");
  const std::vector<std::string> wide = PictureRows(shown, 90, true, true);
  ASSERT_EQ(wide.size(), 2u * 14 + 1);
  EXPECT_EQ(wide[0], "1 star" + std::string(38, ' ') +
                         "  2 a name longer "
                         "than the picture is "
                         "wide");
  // 44 full braille cells, the gap, 44 blank ones.
  std::string fullCells, blankCells;
  for (int i = 0; i < 44; ++i) {
    fullCells += "\xe2\xa3\xbf";
    blankCells += "\xe2\xa0\x80";
  }
  EXPECT_EQ(wide[1], fullCells + "  " + blankCells);
  EXPECT_EQ(wide[15], "3");

  // A long name is cut to the block's width, a character at a time.
  std::string accents;
  for (int i = 0; i < 50; ++i) accents += "\xc3\xa9";
  const std::vector<std::string> cut =
      PictureRows({{7, accents, blank}, {8, "x", blank}}, 90, true, true);
  EXPECT_EQ(cut[0], "7 " + accents.substr(0, 2 * 42) + "  8 x");
}

TEST(PicturesCommandTest, ExitCodesAndMessages) {
  const std::string binary = VANTREL_PICTURES_BINARY;
  const auto status = [&](const std::string& arguments) {
    const int raw =
        std::system((binary + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(status("--help"), 0);
  EXPECT_EQ(status("--version"), 0);
  EXPECT_EQ(status("list " + samples.string()), 0);
  EXPECT_EQ(status("show " + (samples / "HOME.DAT").string()), 0);
  EXPECT_EQ(status("frobnicate"), 2);
  EXPECT_EQ(status("import --dither"), 2);
  EXPECT_EQ(status("list /nonexistent/FOO.DAT"), 1);
}

// The end signals are the command's to handle, so that a signal in the
// middle of an export or an import takes the group's temporary files with
// it; the command still ends by the signal. show, its output a full pipe,
// is caught waiting to write.
TEST(PicturesCommandTest, EndSignalsRemoveTheTemporaryFiles) {
  const test::TempDir temp;
  const fs::path set = temp.path() / "MANY.DAT";
  std::ofstream(set, std::ios::binary)
      << std::string(150 * 572, static_cast<char>(0x55));
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  fcntl(out[1], F_SETPIPE_SZ, 4096);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(VANTREL_PICTURES_BINARY, "vantrel-pictures", "show", set.c_str(),
          "--plain", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  close(out[1]);
  // Once the pipe is full the command is at its output, its handlers set.
  const int pipeBytes = fcntl(out[0], F_GETPIPE_SZ);
  ASSERT_GT(pipeBytes, 0);
  ASSERT_TRUE(test::WaitFor([&] {
    int unread = 0;
    return ioctl(out[0], FIONREAD, &unread) == 0 && unread >= pipeBytes;
  }));
  std::ifstream proc("/proc/" + std::to_string(child) + "/status");
  uint64_t caught = 0;
  for (std::string line; std::getline(proc, line);) {
    if (line.starts_with("SigCgt:"))
      caught = std::stoull(line.substr(8), nullptr, 16);
  }
  const int sigterm = static_cast<int>((caught >> (SIGTERM - 1)) & 1);
  kill(child, SIGTERM);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(sigterm, 1);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// show on a real terminal: tmux runs it in a pane of width columns, and the
// pane's text is read once the command has ended.
std::string ShownInTmux(int columns, const std::string& locale) {
  static int count = 0;
  const std::string socket = "vantrel-pictures-" + std::to_string(getpid()) +
                             "-" + std::to_string(count++);
  const std::string tmux = "tmux -L " + socket + " -f /dev/null ";
  const std::string command = "env -u LC_ALL -u LC_CTYPE LANG=" + locale +
                              " '" + VANTREL_PICTURES_BINARY + "' show '" +
                              (samples / "HOME.DAT").string() +
                              "' --pictures 1-2; echo END-OF-SHOW; sleep 600";
  std::system((tmux + "new-session -d -x " + std::to_string(columns) +
               " -y 60 \"" + command + "\" 2>/dev/null")
                  .c_str());
  std::string screen;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (screen.find("END-OF-SHOW") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    FILE* pipe = popen((tmux + "capture-pane -p -J 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) break;
    screen.clear();
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      screen.append(buffer, got);
    }
    pclose(pipe);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::system((tmux + "kill-server 2>/dev/null").c_str());
  return screen;
}

TEST(PicturesCommandTest, ShowFollowsTheTerminalsWidthAndLocale) {
  VANTREL_NEED_PROGRAM("tmux");
  // Wide enough for two blocks: side by side, in braille.
  const std::string wide = ShownInTmux(100, "C.UTF-8");
  ASSERT_NE(wide.find("END-OF-SHOW"), std::string::npos) << wide;
  EXPECT_EQ(wide.find("1 envelope"), 0u) << wide;
  EXPECT_NE(wide.find("1 envelope" + std::string(34, ' ') + "  2 house"),
            std::string::npos)
      << wide;
  EXPECT_NE(wide.find("\xe2\xa3\xbf"), std::string::npos);  // a full cell
  // 80 columns hold one; without UTF-8 the plain form.
  const std::string narrow = ShownInTmux(80, "C");
  ASSERT_NE(narrow.find("END-OF-SHOW"), std::string::npos) << narrow;
  EXPECT_EQ(narrow.find("1 envelope\n"), 0u) << narrow;
  EXPECT_NE(narrow.find("\n2 house\n"), std::string::npos) << narrow;
  EXPECT_EQ(narrow.find("\xe2"), std::string::npos) << narrow;
}

}  // namespace
}  // namespace vantrel::pictures
