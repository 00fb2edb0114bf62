// A printer file rendered as vantrel-render is asked to: read it, pick its
// jobs, interpret them and write the pages or the terminal view.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/host/files.h"
#include "render/escp.h"
#include "render/page_model.h"

namespace vantrel::render {

enum class JobChoice { Last, One, All };

struct RenderRequest {
  std::filesystem::path input = "LPT1.PRN";  // "-" for standard input
  JobChoice jobs = JobChoice::Last;
  int jobNumber = 0;             // with JobChoice::One, from 1
  std::filesystem::path output;  // .pdf or .png; empty: view
  Paper paper;
  int dpi = 300;
  bool listJobs = false;
  bool dotGrid = false;     // the terminal view's pictures as their dot grids
  CharacterSet characters;  // at power-on
  bool replace = true;      // an existing output file of the name
  bool ifPrinted = false;   // no output file when nothing is printed
};

// The whole of a printer file, standard input for "-", or a FIFO or device
// read to its end, bounded far beyond any run.
FileRead ReadPrinterFile(const std::filesystem::path& path, std::string& bytes);

// The chosen jobs of a stream interpreted onto one model.
struct Interpreted {
  PageModel model;
  std::vector<std::string> messages;  // what could not be rendered as meant
};
Interpreted InterpretJobs(std::string_view bytes,
                          const std::vector<JobSpan>& jobs, const Paper& paper,
                          const CharacterSet& characters = {});

// Does what the request asks; the terminal view goes to out, through a
// pager when out is std::cout on a terminal, and messages to err. The exit
// code: 0 done, 1 a file could not be read or written, 2 no such job.
int RenderPrinterFile(const RenderRequest& request, std::ostream& out,
                      std::ostream& err);

}  // namespace vantrel::render
