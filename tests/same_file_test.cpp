// One file under two names is found whatever the names are; a file that
// is not there is nobody's input.
#include "platform/host/same_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(SameFileTest, OneFileUnderAnyNameIsFound) {
  test::TempDir temp;
  const fs::path& dir = temp.path();
  std::ofstream(dir / "list.txt") << "ANNE\n";
  std::ofstream(dir / "other.txt") << "ANNE\n";  // the same bytes, not the file
  fs::create_hard_link(dir / "list.txt", dir / "hard.txt");
  fs::create_symlink("list.txt", dir / "soft.txt");
  fs::create_symlink("gone.txt", dir / "dangling.txt");
  fs::create_directory(dir / "sub");
  const struct {
    fs::path a, b;
    bool same;
  } cases[] = {
      {dir / "list.txt", dir / "list.txt", true},
      {dir / "list.txt", dir / "sub" / ".." / "list.txt", true},
      {dir / "list.txt", dir / "hard.txt", true},
      {dir / "soft.txt", dir / "list.txt", true},
      {dir / "list.txt", dir / "other.txt", false},
      {dir / "gone.txt", dir / "gone.txt", false},
      {dir / "dangling.txt", dir / "gone.txt", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " " << c.b;
  }

  EXPECT_EQ(SameFileProblem({{"the printer file", dir / "other.txt"},
                             {"the output", dir / "soft.txt", "out"}},
                            {{"the settings file", dir / "gone.txt"},
                             {"the address list", dir / "hard.txt"}}),
            "the output out is the same file as the address list " +
                (dir / "hard.txt").string() +
                "; a command never writes into a file it reads");
  EXPECT_EQ(SameFileProblem({{"the printer file", dir / "new.txt"}},
                            {{"the address list", dir / "list.txt"}}),
            "");
  // Writing to a device takes nothing away from a reader of it.
  EXPECT_EQ(SameFileProblem({{"the printer file", "/dev/null"}},
                            {{"the address list", "/dev/null"}}),
            "");
}

}  // namespace
}  // namespace vantrel
