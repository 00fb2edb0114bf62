// Arbitrary DOS names against a small fixed tree mapped as drives C: and D:.
// Whatever the name, nothing outside C:'s directory is listed or read
// through C:, links included, a listing shows only upper-case 8.3 names in
// order, and opening never makes a file.
#include "platform/disk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/host/host_drive.h"

namespace {

namespace fs = std::filesystem;
using namespace vantrel;

void Check(bool ok) {
  if (!ok) std::abort();
}

void WriteHostFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Two drives with nested folders, names in both cases, names that are not
// 8.3, a folder with an extension, links that stay inside (one of them
// absolute), links from C: to D: and to the system, and a FIFO.
class Tree {
 public:
  Tree() {
    std::string pattern =
        (fs::temp_directory_path() / "vantrel-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    const fs::path c = root_ / "c";
    const fs::path d = root_ / "d";
    WriteHostFile(c / "FILE1.TXT", "one");
    WriteHostFile(c / "file1.txt", "hidden by FILE1.TXT");
    WriteHostFile(c / "readme", "no extension");
    WriteHostFile(c / "MixCase.Dat", std::string(1200, 'm'));
    WriteHostFile(c / "toolongname.txt", "not 8.3");
    WriteHostFile(c / "two.dots.txt", "not 8.3");
    WriteHostFile(c / "SUB" / "INNER.DAT", std::string(600, 'i'));
    WriteHostFile(c / "sub2" / "deeper" / "x.shp", std::string(577, 'x'));
    fs::create_directories(c / "DIR.EXT");
    fs::create_directories(c / "empty");
    fs::create_symlink("FILE1.TXT", c / "LINK.TXT");
    fs::create_directory_symlink("SUB", c / "LINKDIR");
    fs::create_symlink(fs::canonical(c) / "readme", c / "ABS.TXT");
    fs::create_symlink("../d/B", c / "ESCAPE.DAT");
    fs::create_directory_symlink("../d/PICS", c / "ESCDIR");
    fs::create_directory_symlink("/", c / "ROOT");
    fs::create_symlink("SUB/../../d/B", c / "SNEAKY");
    mkfifo((c / "PIPE").c_str(), 0600);
    WriteHostFile(d / "PICS" / "A.DAT", std::string(572, 'a'));
    WriteHostFile(d / "B", "outside");
    fs::create_directories(d / "PICS" / "MORE");
    for (const char letter : {'C', 'D'}) {
      const fs::path dir = fs::canonical(letter == 'C' ? c : d);
      disk.MapDrive(letter, std::make_unique<HostDrive>(dir));
    }
    files_ = CountEntries();
  }
  ~Tree() {
    disk.CloseAll();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  size_t CountEntries() const {
    size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(root_);
         it != fs::recursive_directory_iterator(); ++it) {
      ++count;
    }
    return count;
  }
  size_t files() const { return files_; }

  Disk disk;

 private:
  fs::path root_;
  size_t files_ = 0;
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

bool IsDosName(std::string_view text, size_t maxLength) {
  if (text.size() > maxLength) return false;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7e || (c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

// Bytes that only D: holds: never read through C:.
bool FromOutsideC(const std::string& bytes) {
  return bytes.starts_with("outs") || bytes.starts_with("aaaa");
}

bool IsLinkOutOfC(const DirEntry& entry) {
  return entry.name == "ESCAPE" || entry.name == "ESCDIR" ||
         entry.name == "ROOT" || entry.name == "SNEAKY";
}

void CheckName(Tree& tree, std::string_view name, char defaultDrive,
               int recordLength) {
  Disk& disk = tree.disk;
  const size_t colon = name.find(':');
  const bool onC = colon == std::string_view::npos || colon == 0
                       ? defaultDrive == 'C'
                       : colon == 1 && (name[0] == 'C' || name[0] == 'c');

  Listing listing;
  if (disk.List(name, listing) == 0) {
    Check(!listing.entries.empty());
    for (size_t i = 0; i < listing.entries.size(); ++i) {
      const DirEntry& entry = listing.entries[i];
      Check(!entry.name.empty() && IsDosName(entry.name, 8));
      Check(IsDosName(entry.extension, 3));
      Check(!onC || !IsLinkOutOfC(entry));
      if (i > 0) {
        const DirEntry& before = listing.entries[i - 1];
        Check(std::tie(before.name, before.extension) <
              std::tie(entry.name, entry.extension));
      }
    }
  }

  for (const FileMode mode : {FileMode::Input, FileMode::RandomRead}) {
    const int16_t error = disk.Open(1, name, mode, recordLength);
    if (error == 0) {
      Check(disk.IsOpen(1));
      long long length = -1;
      Check(disk.FileLength(1, length) == 0 && length >= 0);
      Check(disk.DefineFields(1, {4, 2}) == 0 || recordLength < 6);
      for (const long record : {1L, 2L, 1000000L}) {
        Check(disk.ReadRecord(1, record) == 0);
      }
      Check(disk.ReadRecord(1, 1) == 0);
      Check(!onC || !FromOutsideC(disk.Field(1, 0)));
      disk.Field(1, 5);
    } else {
      Check(!disk.IsOpen(1));
    }
    disk.Close(1);
  }
}

}  // namespace

// Input: a flag byte (default drive, record length), then names separated
// by new lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Tree& tree = TheTree();
  const uint8_t flags = data[0];
  const char defaultDrive = "CDEC"[flags & 3];
  const int recordLength = (flags >> 2) * 37;  // 0 takes the default
  tree.disk.SetDefaultDrive(defaultDrive);

  std::string_view names(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (true) {
    const size_t end = names.find('\n');
    CheckName(tree, names.substr(0, end), defaultDrive, recordLength);
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
  // Reading never makes a file.
  Check(tree.CountEntries() == tree.files());
  return 0;
}
