// The built commands writing on a real FAT file system, which keeps no hard
// links, modes or owners and has no RENAME_NOREPLACE: an image made with
// mkfs.vfat and mounted through FUSE by fusefat. fusefat runs in the
// foreground as the test's own child, so that its end is the test's to
// wait for; the mount is looked for in the mount table, with a deadline,
// and always undone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "needed_program.h"
#include "read_file.h"
#include "temp_dir.h"
#include "wait_for.h"

extern char** environ;

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;

constexpr auto deadline = 10s;

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

// Whether path is a mount point, by the mount table, which asks nothing of
// the file system (a FUSE daemon that is slow to answer holds up no look).
bool Mounted(const fs::path& path) {
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    fields >> id >> parent >> device >> root >> mountPoint;
    if (mountPoint == path.string()) return true;
  }
  return false;
}

// A FAT image of sizeKiB in folder, mounted read-write at folder/fat.
class FatVolume {
 public:
  FatVolume(const fs::path& folder, int sizeKiB)
      : image_(folder / "fat.img"), root_(folder / "fat") {
    fs::create_directory(root_);
    if (std::system(("mkfs.vfat -C " + Quoted(image_) + " " +
                     std::to_string(sizeKiB) + " >/dev/null 2>&1")
                        .c_str()) != 0) {
      reason_ = "mkfs.vfat cannot make an image";
      return;
    }
    const fs::path log = folder / "fusefat.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> words = {
        "fusefat", "-f", "-s", "-o", "rw+", image_.string(), root_.string()};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&daemon_, "fusefat", &actions, nullptr,
                                     argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      daemon_ = -1;
      reason_ = "cannot start fusefat";
      return;
    }
    bool ended = false;
    test::WaitFor(
        [&] {
          ended = Reaped(WNOHANG);
          return ended || Mounted(root_);
        },
        deadline);
    if (!Mounted(root_)) {
      reason_ = ended ? "fusefat cannot mount: " + ReadFile(log)
                      : "fusefat mounted nothing in 10 s";
    }
  }

  ~FatVolume() {
    const std::string unmount =
        "fusermount -u " + Quoted(root_) + " 2>/dev/null";
    // A command just ended may hold it for a moment.
    if (Mounted(root_) &&
        !test::WaitFor([&] { return std::system(unmount.c_str()) == 0; },
                       deadline)) {
      std::system(
          ("fusermount -u -z " + Quoted(root_) + " 2>/dev/null").c_str());
    }
    if (daemon_ > 0 &&
        !test::WaitFor([&] { return Reaped(WNOHANG); }, deadline)) {
      kill(daemon_, SIGTERM);
      if (!test::WaitFor([&] { return Reaped(WNOHANG); }, deadline)) {
        kill(daemon_, SIGKILL);
        Reaped(0);
      }
    }
  }

  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

  // Empty once mounted, else why not.
  const std::string& reason() const { return reason_; }
  const fs::path& root() const { return root_; }

 private:
  // Whether fusefat has ended, and is waited for.
  bool Reaped(int options) {
    if (daemon_ <= 0) return true;
    int status = 0;
    if (waitpid(daemon_, &status, options) != daemon_) return false;
    daemon_ = -1;
    return true;
  }

  fs::path image_;
  fs::path root_;
  pid_t daemon_ = -1;
  std::string reason_;
};

struct Ran {
  int status = -1;
  std::string err;
};

class FatVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTREL_NEED_PROGRAM("fusefat");
    VANTREL_NEED_PROGRAM("mkfs.vfat");
    VANTREL_NEED_PROGRAM("fusermount");
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      GTEST_SKIP() << "no /dev/fuse to mount a FAT image through";
    }
    // 2 MiB: FAT12, as on a floppy disk of old, with room for the pages.
    volume_ = std::make_unique<FatVolume>(temp_.path(), 2048);
    if (!volume_->reason().empty()) GTEST_SKIP() << volume_->reason();
    fat_ = volume_->root();
    std::ofstream(temp_.path() / "one.prn") << "One page\r\n\f";
    std::ofstream(temp_.path() / "two.prn") << "Page one\r\n\fPage two\r\n\f";
    std::ofstream(temp_.path() / "dots.pbm") << "P1\n4 2\n1 0 1 0\n0 1 0 1\n";
  }
  void TearDown() override { volume_.reset(); }

  Ran Run(const std::string& command, const std::string& arguments) const {
    const fs::path err = temp_.path() / "err";
    const int raw = std::system(
        (Quoted(command) + " " + arguments + " >/dev/null 2>" + Quoted(err))
            .c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(err)};
  }
  Ran Render(const std::string& arguments) const {
    return Run(std::string(VANTREL_COMMANDS) + "/vantrel-render", arguments);
  }
  Ran Pictures(const std::string& arguments) const {
    return Run(VANTREL_PICTURES_BINARY, arguments);
  }
  std::string In(const std::string& name) const {
    return Quoted(temp_.path() / name);
  }
  std::string OnFat(const std::string& name) const {
    return Quoted(fat_ / name);
  }
  // The names on the volume, hidden ones included.
  std::vector<std::string> Names() const { return test::NamesIn(fat_); }

  test::TempDir temp_;
  std::unique_ptr<FatVolume> volume_;
  fs::path fat_;
};

TEST_F(FatVolumeTest, NewFilesReplacementsAndPictureSetsAreWritten) {
  Ran ran = Render("-o " + OnFat("new.pdf") + " " + In("one.prn"));
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(ReadFile(fat_ / "new.pdf").starts_with("%PDF")) << ran.err;
  // A free name is only ever taken while free, with no RENAME_NOREPLACE.
  ran = Render("-n -o " + OnFat("new.pdf") + " " + In("one.prn"));
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "vantrel-render: " + (fat_ / "new.pdf").string() +
                         " already exists\n");

  // Run as root, the owner is kept where there is one to keep.
  std::ofstream(fat_ / "page.png") << "earlier page 1";
  std::ofstream(fat_ / "page-3.png") << "earlier page 3";
  ran = Render("-o " + OnFat("page.png") + " " + In("two.prn"));
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(ReadFile(fat_ / "page.png").starts_with("\x89PNG"));
  EXPECT_TRUE(ReadFile(fat_ / "page-2.png").starts_with("\x89PNG"));

  ran = Pictures("import " + OnFat("CLUB.DAT") + " " + In("dots.pbm"));
  EXPECT_EQ(ran.status, 0) << ran.err;
  ran = Pictures("import --append " + OnFat("CLUB.DAT") + " " + In("dots.pbm"));
  EXPECT_EQ(ran.status, 0) << ran.err;
  const fs::path out = temp_.path() / "list";
  EXPECT_EQ(std::system((Quoted(VANTREL_PICTURES_BINARY) + " list " +
                         OnFat("CLUB.DAT") + " >" + Quoted(out))
                            .c_str()),
            0);
  EXPECT_TRUE(ReadFile(out).starts_with("CLUB.DAT: 2 pictures\n"))
      << ReadFile(out);

  // Nothing hidden is left behind.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"CLUB.DAT", "CLUB.NAM", "new.pdf",
                                      "page-2.png", "page.png"}));
}

// The PDF-folder backend on FAT, with no unnamed files, links or
// RENAME_NOREPLACE: a job is kept, the same job again takes the next
// name, and a PDF cut off leaves nothing, hidden or not. The FUSE mount is
// root's alone, so the job is root's, kept in root's own folder.
TEST_F(FatVolumeTest, PdfBackendKeepsJobsUnderFreeNames) {
  if (geteuid() != 0) GTEST_SKIP() << "the mount and the backend: root only";
  const std::string pdf =
      "%PDF-1.4\n1 0 obj <<>> endobj\nstartxref\n9\n%%EOF\n";
  std::ofstream(temp_.path() / "job.pdf") << pdf;
  std::ofstream(temp_.path() / "cut.pdf") << pdf.substr(0, 20);
  const auto job = [&](const std::string& number, const std::string& file) {
    return Run("env", Quoted("DEVICE_URI=vantrel-pdf:" + fat_.string() +
                             "?per-user=yes") +
                          " FINAL_CONTENT_TYPE=application/pdf " +
                          Quoted(VANTREL_PDF_BACKEND) + " " + number +
                          " root Run 1 '' " + In(file));
  };
  const std::string folder = (fat_ / "root").string();
  Ran ran = job("4", "job.pdf");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "INFO: kept as " + folder + "/4-Run.pdf\n");
  ran = job("4", "job.pdf");
  EXPECT_EQ(ran.err, "INFO: kept as " + folder + "/4-Run-2.pdf\n");
  ran = job("5", "cut.pdf");
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_EQ(ReadFile(fat_ / "root/4-Run.pdf"), pdf);
  EXPECT_EQ(ReadFile(fat_ / "root/4-Run-2.pdf"), pdf);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fat_ / "root")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"4-Run-2.pdf", "4-Run.pdf"}));
}

TEST_F(FatVolumeTest, AReplacementThatFailsMidwayLeavesTheEarlierPages) {
  // The disk is filled to leave room for the first new page and half the
  // second, as the renderer makes them now.
  ASSERT_EQ(Render("-o " + In("page.png") + " " + In("two.prn")).status, 0);
  const uintmax_t first = fs::file_size(temp_.path() / "page.png");
  const uintmax_t second = fs::file_size(temp_.path() / "page-2.png");
  std::ofstream(fat_ / "page.png") << "earlier page 1";
  std::ofstream(fat_ / "page-3.png") << "earlier page 3";
  const fs::path filler = fat_ / "filler";
  {
    std::ofstream fill(filler, std::ios::binary);
    const std::string block(4096, '\0');
    // A full disk ends it; the volume's size bounds it.
    for (int k = 0; k < 1024 && fill.write(block.data(), block.size()); ++k) {
    }
  }
  const uintmax_t full = fs::file_size(filler);
  ASSERT_GT(full, first + second);
  fs::resize_file(filler, full - first - second / 2);

  const Ran ran = Render("-o " + OnFat("page.png") + " " + In("two.prn"));
  EXPECT_EQ(ran.status, 1);
  // fusefat calls a full disk EPERM.
  EXPECT_TRUE(ran.err.starts_with("vantrel-render: cannot write " +
                                  (fat_ / "page-2.png").string() + ": "))
      << ran.err;
  EXPECT_EQ(ReadFile(fat_ / "page.png"), "earlier page 1");
  EXPECT_EQ(ReadFile(fat_ / "page-3.png"), "earlier page 3");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"filler", "page-3.png", "page.png"}));
}

}  // namespace
}  // namespace vantrel
