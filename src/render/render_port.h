// A printer that makes a PDF or PNG file of the run: it keeps the run's
// bytes and, when the run is over, renders them into temporary files
// beside the target and puts them in place under the target's name and
// its pages' names, never taking one from an existing file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/printer.h"
#include "render/page_model.h"
#include "render/writers.h"

namespace vantrel::render {

class RenderPort : public PrinterPort {
 public:
  // format from FileFormatFor(target).
  RenderPort(std::filesystem::path target, const OutputFormat& format,
             Paper paper = {}, int dpi = 300);
  int16_t Send(std::string_view bytes) override;
  // Renders the run, writes it and puts it in place: 0, 57 when it could
  // not be written, 58 when its name was taken meanwhile. Again after a
  // success it does nothing; a Send after that starts a new run.
  int16_t Finish() override;
  void Close() override {}

  // False when bytes were sent and the file was not put in place.
  bool Completed() const { return finished_ || bytes_.empty(); }
  // After the run, one line on where the output went or why it did not.
  std::string Report() const;

 private:
  std::filesystem::path target_;
  const OutputFormat& format_;
  Paper paper_;
  int dpi_;
  std::string bytes_;
  bool finished_ = false;
  std::string report_;
};

}  // namespace vantrel::render
