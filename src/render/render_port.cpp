/*
 * Gathers a run's bytes in memory and renders them in one go at its end. Send appends, and Finish
 * interprets the bytes into a page model and hands that to WriteFiles. finished_ ties the two
 * together: it is set on success or when nothing was printed, and a failed Finish leaves it false
 * with the bytes kept, so calling Finish again renders the same run.
 */
#include "render/render_port.h"

#include "platform/error_numbers.h"

namespace vantrel::render {

RenderPort::RenderPort(std::filesystem::path target, const OutputFormat& format,
                       Paper paper, int dpi)
    : target_(std::move(target)), format_(format), paper_(paper), dpi_(dpi) {}

int16_t RenderPort::Send(std::string_view bytes) {
  // The finished run's bytes are dropped here, not in Finish, so this first Send must clear them
  // before appending.
  if (finished_) {
    bytes_.clear();
    finished_ = false;
  }
  bytes_.append(bytes);
  return 0;
}

int16_t RenderPort::Finish() {
  if (finished_) return 0;
  PageModel model;
  PrinterSetup setup;
  setup.formLength = PrintableHeight(paper_);
  const StreamReport stream = Interpret(bytes_, setup, model);
  // A run ended before its first label (the reset is all it sent) leaves
  // no empty page behind, and the name free.
  if (model.texts().empty() && model.images().empty()) {
    finished_ = true;
    report_ =
        "vantrel: nothing was printed; " + target_.string() + " was not made";
    return 0;
  }
  const Rendering rendering{model, paper_, dpi_};
  const WriteOutcome written = WriteFiles(rendering, format_, target_, false);
  if (!written.status.ok()) {
    report_ = "vantrel: the printer output was not written: " +
              written.status.message;
    return written.status.failure == GroupStatus::Failure::Exists
               ? errorFileAlreadyExists
               : errorDeviceIo;
  }
  finished_ = true;
  report_ = "vantrel: printer output rendered to " + target_.string();
  // A PDF is one file however many pages it has, so its pages are counted from the model.
  const size_t pages =
      format_.filePerPage ? written.files : Paginate(model, paper_).size();
  report_ += " (" + std::to_string(pages) + (pages == 1 ? " page)" : " pages)");
  for (const std::string& message : stream.Messages()) {
    report_ += "; " + message;
  }
  return 0;
}

std::string RenderPort::Report() const {
  if (report_.empty() && !bytes_.empty()) {
    return "vantrel: " + target_.string() +
           " was not made: the run did not come to its end";
  }
  return report_;
}

}  // namespace vantrel::render
