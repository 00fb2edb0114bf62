// A printer that makes a PDF or PNG file of the run: it keeps the run's
// bytes and, when the run is over, renders them into a temporary file
// beside the target and puts it in place under the target's name, which it
// never takes from an existing file.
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
  void Close() override {}
  // Completes the run's output: renders it, writes it and puts it in
  // place; 0 or an error number. Once it has succeeded it does nothing.
  int16_t Finish();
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
