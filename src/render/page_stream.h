// A stream's pages as they are finished. The page model here holds only
// what can still change or still reaches a page to come: the marks of the
// page being filled, a picture that goes on from the page before, and the
// patterns they use. A page is finished when the paper has moved past its
// bottom and no picture on it can grow; then it is handed on and what lies
// wholly above the next page is forgotten.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "render/escp.h"
#include "render/page_model.h"

namespace vantrel::render {

// One finished page and the model it is drawn from.
struct PageView {
  const PageModel& model;
  const std::vector<Picture>& pictures;  // model.Pictures()
  PageSpan span;
  std::vector<size_t> onPage;  // pictures that reach the page
  std::vector<size_t> texts;   // and texts
  size_t number = 0;           // of the page, from 0
  size_t picturesBefore = 0;   // in the stream before the model's first
  bool last = false;           // nothing comes after it
};

class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void Page(const PageView& page) = 0;
};

// Every page of a whole model, in order.
void EachPage(const PageModel& model, const Paper& paper, PageSink& sink);

class PageStream : public PrintSink {
 public:
  // windowLimit bounds the bytes one page may hold and take to draw; a
  // mark beyond it is left out and counted. Some 25 labels of pictures
  // with every dot printed, on one page.
  static constexpr size_t defaultWindowLimit = size_t{8} << 20;
  // pageLimit bounds the pages handed on: a PDF keeps some bytes for each
  // of its pages to the end. The pages past it are counted.
  static constexpr size_t defaultPageLimit = 100000;
  PageStream(const Paper& paper, PageSink& sink,
             size_t windowLimit = defaultWindowLimit,
             size_t pageLimit = defaultPageLimit);

  void Text(TextRun&& run) override;
  void Image(ImageRun&& run) override;
  void PaperAt(int y) override;
  void FormFeed(int y) override;
  void FormSet(int top, int length) override;
  // The stream is over: the pages still open are finished.
  void End();

  size_t pages() const { return pages_; }  // handed on
  size_t pictures() const;                 // pictures, as labels
  // The pictures of a label's width: in a label run, its labels (a code
  // in the text column is a picture beside them).
  size_t labelPictures() const;
  size_t texts() const { return textsBefore_ + window_.texts().size(); }
  // Whether any text or image came, kept or not.
  bool printed() const { return printed_; }
  // How far below a page's top its print reaches, on the deepest page.
  int deepest() const { return deepest_; }
  // What could not be shown as printed, one line each.
  std::vector<std::string> Messages() const;

 private:
  bool Room(size_t bytes, int bottom);
  void Settle(bool end);
  // Hands a page on, within the page limit.
  void Hand(const PageView& page);
  void Forget(int top);

  Paper paper_;
  PageSink& sink_;
  size_t limit_;
  size_t pageLimit_;
  PageModel window_;
  size_t windowBytes_ = 0;
  int paperAt_ = 0;
  int top_ = 0;  // of the page being filled
  size_t pages_ = 0;
  size_t pagesPast_ = 0;  // finished past the page limit
  // Blank cut sheets, given out only when print follows them.
  size_t blankSheets_ = 0;
  PageSpan blankSheet_;  // the last
  size_t picturesBefore_ = 0;
  size_t labelPicturesBefore_ = 0;
  size_t textsBefore_ = 0;
  size_t overfull_ = 0;  // marks left out: their page was full
  size_t behind_ = 0;    // and marks on a page already finished
  bool printed_ = false;
  int deepest_ = 0;
};

}  // namespace vantrel::render
