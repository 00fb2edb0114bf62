// vantrel-render's setup: an output that is the printer file it reads,
// under any name, is refused before anything is read or written.
#include "cli/tools/render_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tools/render_options.h"
#include "read_file.h"
#include "temp_dir.h"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

// Bytes no printer file of ours holds: whatever renders it changes them.
const std::string printerBytes = "\x1b@HELLO\r\n\x0c";

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome Render(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "vantrel-render");
  std::vector<char*> argv;
  for (std::string& word : arguments) argv.push_back(word.data());
  const ParsedRenderOptions parsed =
      ParseRenderOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(parsed.usageError, "");
  std::ostringstream out, err;
  const int status = RenderStoppably(parsed.request, out, err);
  return {status, err.str()};
}

TEST(RenderRunTest, AnOutputThatIsThePrinterFileIsRefused) {
  test::TempDir temp;
  const fs::path& dir = temp.path();
  std::ofstream(dir / "run.pdf", std::ios::binary) << printerBytes;
  std::ofstream(dir / "page-2.png", std::ios::binary) << printerBytes;
  fs::create_symlink(dir / "run.pdf", dir / "link.pdf");
  const std::string why = "; a command never writes into a file it reads\n";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-o", (dir / "run.pdf").string(), (dir / "run.pdf").string()},
       "the output " + (dir / "run.pdf").string() +
           " is the same file as the printer file " +
           (dir / "run.pdf").string()},
      {{"-o", (dir / "link.pdf").string(), (dir / "run.pdf").string()},
       "the output " + (dir / "link.pdf").string() +
           " is the same file as the printer file " +
           (dir / "run.pdf").string()},
      // A rendering of one page would remove it.
      {{"-o", (dir / "page.png").string(), (dir / "page-2.png").string()},
       "the output's later page " + (dir / "page-2.png").string() +
           " is the same file as the printer file " +
           (dir / "page-2.png").string()},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Render(c.arguments);
    EXPECT_EQ(outcome.status, exitTrouble);
    EXPECT_EQ(outcome.err, "vantrel-render: " + c.message + why);
  }

  // The printer file on standard input, named by nothing.
  const int saved = dup(STDIN_FILENO);
  const int input = open((dir / "run.pdf").c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  dup2(input, STDIN_FILENO);
  close(input);
  const Outcome piped = Render({"-o", (dir / "link.pdf").string(), "-"});
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(piped.status, exitTrouble);
  EXPECT_EQ(piped.err, "vantrel-render: the output " +
                           (dir / "link.pdf").string() +
                           " is the same file as the printer file on "
                           "standard input" +
                           why);

  EXPECT_EQ(test::ReadFile(dir / "run.pdf"), printerBytes);
  EXPECT_EQ(test::ReadFile(dir / "page-2.png"), printerBytes);
}

}  // namespace
}  // namespace vantrel::cli
