// A printer file rendered as vantrel-render is asked to: read as it comes,
// its jobs picked, interpreted and written page by page to the pages or the
// terminal view, so that memory is set by one page, not by the file.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/host/files.h"
#include "render/escp.h"
#include "render/label_sheets.h"
#include "render/page_model.h"

namespace vantrel::render {

enum class JobChoice { Last, One, All };

struct RenderRequest {
  std::filesystem::path input = "LPT1.PRN";  // "-" for standard input
  JobChoice jobs = JobChoice::Last;
  int jobNumber = 0;             // with JobChoice::One, from 1
  std::filesystem::path output;  // .pdf or .png; empty: view
  // Instead of output: a PDF onto this open descriptor, page by page.
  int outputFd = -1;
  // Messages as a print system's filter gives them: ERROR:, WARNING: and
  // INFO: in place of the program's name.
  bool filterMessages = false;
  Paper paper;
  // The paper chosen from the stream's beginning instead: label stock for
  // Vantrel's label runs, continuous paper wide enough for anything else.
  bool choosePaper = false;
  int dpi = 300;
  bool listJobs = false;
  bool dotGrid = false;     // the terminal view's pictures as their dot grids
  CharacterSet characters;  // at power-on
  bool replace = true;      // an existing output file of the name
  bool ifPrinted = false;   // no output file when nothing is printed
  SheetRequest sheet;       // the labels on a sheet product
  bool checkSheet = false;  // settle the product only, reading no input
  bool listSheets = false;  // list the products that hold every word
  std::vector<std::string> sheetWords;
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

// A job from a pipe is kept in a temporary file while it is read, up to
// this size.
constexpr unsigned long long spooledJobLimit = 4ULL << 30;

// Lists the products that hold every word on out, one line each; what was
// passed over on err. False when none matches.
bool ListSheets(const std::vector<std::string>& words, std::ostream& out,
                std::ostream& err);

// Does what the request asks; the terminal view goes to out, through a
// pager when out is std::cout on a terminal, and messages to err. The exit
// code: 0 done, 1 a file could not be read or written (or no product
// matches --list-sheets), 2 no such job or no such sheet product.
int RenderPrinterFile(const RenderRequest& request, std::ostream& out,
                      std::ostream& err, RenderHost* host = nullptr);

}  // namespace vantrel::render
