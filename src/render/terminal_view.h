// The page model as text for a terminal: every picture, numbered as a
// label, in braille with the lines of text printed beside it; other text
// as lines of its own. A picture is shown in its shape on paper (an 88 x 52
// picture at 120 x 72 dots an inch is 44 x 22 cells, taking a terminal
// cell as about twice as tall as wide), or as its dot grid, a braille dot
// a printed dot (44 x 13 cells).
#pragma once

#include <functional>
#include <iosfwd>
#include <string_view>

#include "render/page_model.h"
#include "render/page_stream.h"

namespace vantrel::render {

// With utf8 false, the plain form of the pictures.
void WriteTerminalView(const PageModel& model, bool utf8, bool dotGrid,
                       std::ostream& out);

// The same for a stream, page by page: each page's labels and lines go to
// write as the page is finished; write returns false when the text could
// not be taken, and nothing more is written.
class TerminalViewWriter : public PageSink {
 public:
  TerminalViewWriter(bool utf8, bool dotGrid,
                     std::function<bool(std::string_view)> write)
      : utf8_(utf8), dotGrid_(dotGrid), write_(std::move(write)) {}
  void Page(const PageView& page) override;
  bool ok() const { return ok_; }

 private:
  bool utf8_;
  bool dotGrid_;
  std::function<bool(std::string_view)> write_;
  bool ok_ = true;
};

}  // namespace vantrel::render
