// Output files written whole or not at all: each part is written under a
// temporary name in the target's directory and only put in place, under
// its own name, when every part has been written.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::render {

enum class OutputFailure { None, Write, Exists };

struct OutputStatus {
  OutputFailure failure = OutputFailure::None;
  std::string message;  // what went wrong, naming the file
  bool ok() const { return failure == OutputFailure::None; }
};

class StagedOutput {
 public:
  explicit StagedOutput(std::filesystem::path target);
  ~StagedOutput();  // removes whatever was not put in place
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // The name of part `index`: the target for the first, NAME-2.EXT,
  // NAME-3.EXT, ... for the others.
  std::filesystem::path PartName(size_t index) const;
  // Starts the next part; false (with the reason in status()) when its
  // temporary file cannot be made.
  bool StartPart();
  // A cairo write function for the part being written; closure is this.
  static cairo_status_t Write(void* closure, const unsigned char* data,
                              unsigned int length);
  // Puts every part in place. Without replace an existing name is never
  // replaced: the first part found taken undoes the others. A part that
  // cannot be put in place undoes the others too, old files put back.
  OutputStatus Commit(bool replace);
  const OutputStatus& status() const { return status_; }
  void Fail(std::string message);

 private:
  struct Part {
    std::filesystem::path temporary;
    int fd = -1;
  };
  bool FinishParts();

  std::filesystem::path target_;
  std::vector<Part> parts_;
  OutputStatus status_;
};

}  // namespace vantrel::render
