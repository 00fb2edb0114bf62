// A printer file rendered as a caller asks: read as it comes, its jobs
// picked, interpreted and written page by page to the pages or the
// terminal view, so that memory is set by one page, not by the file. The
// caller hands in where its messages go and how the view is shown, and
// gets back what was made: the words around them are the caller's.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/dot_size.h"
#include "platform/host/files.h"
#include "render/escp.h"
#include "render/label_sheets.h"
#include "render/page_model.h"

namespace vantrel::render {

class Pager;

// ByStream: the last job when the stream is Vantrel's label runs (each
// run appended to the printer file is a job, and the last is the one just
// made), else every job, as a print queue prints them.
enum class JobChoice { ByStream, Last, One, All };

struct RenderRequest {
  std::filesystem::path input = "LPT1.PRN";  // "-" for standard input
  JobChoice jobs = JobChoice::ByStream;
  int jobNumber = 0;  // with JobChoice::One, from 1
  bool listJobs = false;
  std::filesystem::path output;  // .pdf or .png; empty: view
  // Instead of output: a PDF onto this open descriptor, page by page.
  int outputFd = -1;
  Paper paper;
  // The paper chosen from the stream's beginning instead: label stock for
  // Vantrel's label runs, continuous paper wide enough for anything else.
  bool choosePaper = false;
  int dpi = 300;
  double dotMm = defaultDotMm;  // a printed dot's diameter, PDF and PNG
  bool dotGrid = false;     // the terminal view's pictures as their dot grids
  CharacterSet characters;  // at power-on
  bool replace = true;      // an existing output file of the name
  bool ifPrinted = false;   // no output file when nothing is printed
  SheetRequest sheet;       // the labels on a sheet product
  bool checkSheet = false;  // settle the product only, reading no input
};

// How the input is called in messages.
std::string InputName(const RenderRequest& request);

enum class Severity { Error, Warning, Info };

// Where a rendering's messages go: the caller puts its own words around
// them (a program name, a print system's ERROR: and WARNING:).
class RenderMessages {
 public:
  virtual ~RenderMessages() = default;
  // about: the input the message is about, or empty; text is printable.
  virtual void Say(Severity severity, const std::string& about,
                   const std::string& text) = 0;
};

// What a rendering to a file or a descriptor made.
struct RenderResult {
  int exitCode = 0;       // 0 done, 1 trouble, 2 no such job or sheet product
  bool rendered = false;  // the stream went through; what follows is known
  bool made = false;      // the output is in place
  bool printed = false;   // the stream printed anything
  size_t pages = 0;       // made: on a sheet, the sheets
  size_t pictures = 0;
  bool labels = false;           // the pictures are labels
  std::string which;             // "job 2 of 3", "all 2 jobs"
  unsigned long long bytes = 0;  // of the stream rendered
};

// The chosen jobs of a stream interpreted onto one model.
struct Interpreted {
  PageModel model;
  Paper paper;                        // the one given, or the one chosen
  bool labelRun = false;              // its pictures are labels
  std::vector<std::string> messages;  // what could not be rendered as meant
};
// With choosePaper, the paper is chosen from the first job's beginning.
Interpreted InterpretJobs(std::string_view bytes,
                          const std::vector<JobSpan>& jobs, const Paper& paper,
                          const CharacterSet& characters = {},
                          bool choosePaper = false);

// What the host lets a rendering do between its steps. Either may throw to
// stop it (the host's signals, say); whatever was being written is then
// removed and the exception passed on.
class RenderHost {
 public:
  virtual ~RenderHost() = default;
  // Waits until fd, a pipe or a terminal, has bytes or its end to read (a
  // FIFO's end only once a writer has come).
  virtual void WaitToRead(int fd);
  // Called between pieces of the work.
  virtual void Check() {}
};

// Where a rendering goes besides its files.
struct RenderPlace {
  RenderMessages& messages;
  std::ostream& out;  // the job list, and the terminal view without a pager
  Pager* pager = nullptr;  // the terminal view through it instead
  RenderHost* host = nullptr;
  // Called once a sheet product (the name given) is settled as able to
  // take the labels, before the first byte of input is read.
  std::function<void(const std::string& sheet)> ready = nullptr;
};

// A job from a pipe is kept in a temporary file while it is read, up to
// this size.
constexpr unsigned long long spooledJobLimit = 4ULL << 30;

// Lists the products that hold every word on out, one line each; what was
// passed over to messages. False when none matches.
bool ListSheets(const std::vector<std::string>& words, std::ostream& out,
                RenderMessages& messages);

// Does what the request asks.
RenderResult RenderPrinterFile(const RenderRequest& request,
                               RenderPlace& place);

}  // namespace vantrel::render
