#include "render/page_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "platform/picture_format.h"
#include "platform/plural.h"

namespace vantrel::render {

namespace {

constexpr int reach = 16 * pinPitch;     // the lowest pin any mark can have
constexpr int bandReach = 8 * pinPitch;  // the longest step within a picture

// Whether a mark from top to bottom goes on the page.
bool Reaches(const PageSpan& page, int top, int bottom) {
  return page.bottom > top && page.top < bottom;
}

// Below a text run: the pages it goes on reach this far.
int TextReach(const TextRun& run) {
  return std::max(run.y + reach, TextBottom(run) + pinPitch);
}

// What a mark takes while its page is held and drawn, near enough: its
// place in the model, allocations included, and what cairo records of it
// until the page is shown (a run of text as one operation with its glyphs;
// an image as a path of every dot, as it is drawn once no more pictures
// are kept).
constexpr size_t drawnRunBytes = 512;
constexpr size_t drawnCharBytes = 48;
constexpr size_t drawnDotBytes = 64;

size_t TextBytes(const TextRun& run) {
  return sizeof run + 32 + run.chars.size() + drawnRunBytes +
         drawnCharBytes * run.chars.size();
}
// The pins of a column's mask, from a table: counting them for every
// column cost the renderer a twentieth of its time.
constexpr std::array<uint8_t, 512> PinCounts() {
  std::array<uint8_t, 512> counts{};
  for (size_t mask = 0; mask < counts.size(); ++mask) {
    counts[mask] = static_cast<uint8_t>(std::popcount(mask));
  }
  return counts;
}
constexpr std::array<uint8_t, 512> pinCounts = PinCounts();

size_t ImageBytes(const std::vector<uint16_t>& columns) {
  size_t dots = 0;
  for (const uint16_t column : columns) dots += pinCounts[column & 0x1FF];
  // The pattern is kept twice (in the list and as the key that finds it).
  return sizeof(ImageMark) + 128 + 4 * columns.size() + drawnDotBytes * dots;
}

bool IsLabelPicture(const Picture& picture) {
  return picture.columns == pictureWidth;
}

}  // namespace

void EachPage(const PageModel& model, const Paper& paper, PageSink& sink) {
  const std::vector<PageSpan> pages = Paginate(model, paper);
  const std::vector<Picture> pictures = model.Pictures();
  // A mark goes on every page it reaches; only cut stock splits one. On
  // cut sheets a line goes on the sheet it begins on alone.
  std::vector<std::vector<size_t>> onPage(pages.size()), texts(pages.size());
  const auto place = [&](int top, int bottom, auto& lists, size_t i,
                         bool line) {
    const auto first = std::upper_bound(
        pages.begin(), pages.end(), top,
        [](int y, const PageSpan& page) { return y < page.bottom; });
    for (auto page = first; page != pages.end() && page->top < bottom; ++page) {
      if (line && !OnPage(paper, *page, top, bottom)) continue;
      lists[static_cast<size_t>(page - pages.begin())].push_back(i);
    }
  };
  for (size_t i = 0; i < pictures.size(); ++i) {
    place(pictures[i].top, pictures[i].bottom + reach, onPage, i, false);
  }
  for (size_t i = 0; i < model.texts().size(); ++i) {
    place(model.texts()[i].y, TextReach(model.texts()[i]), texts, i, true);
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    sink.Page({model, pictures, pages[i], std::move(onPage[i]),
               std::move(texts[i]), i, 0, i + 1 == pages.size()});
  }
}

PageStream::PageStream(const Paper& paper, PageSink& sink, size_t windowLimit,
                       size_t pageLimit)
    : paper_(paper), sink_(sink), limit_(windowLimit), pageLimit_(pageLimit) {}

size_t PageStream::pictures() const {
  return picturesBefore_ + window_.Pictures().size();
}

size_t PageStream::labelPictures() const {
  const std::vector<Picture> pictures = window_.Pictures();
  return labelPicturesBefore_ +
         static_cast<size_t>(
             std::count_if(pictures.begin(), pictures.end(),
                           [](const Picture& p) { return IsLabelPicture(p); }));
}

// bottom: how far down the mark's pages reach.
bool PageStream::Room(size_t bytes, int bottom) {
  if (bottom <= top_) {
    ++behind_;
    return false;
  }
  if (windowBytes_ + bytes > limit_) {
    ++overfull_;
    return false;
  }
  windowBytes_ += bytes;
  return true;
}

void PageStream::Text(TextRun&& run) {
  printed_ = true;
  paperAt_ = run.y;
  if (Room(TextBytes(run), TextReach(run))) window_.Text(std::move(run));
}

void PageStream::Image(ImageRun&& run) {
  printed_ = true;
  paperAt_ = run.y;
  if (Room(ImageBytes(run.columns), run.y + reach)) {
    window_.Image(std::move(run));
  }
}

void PageStream::PaperAt(int y) {
  window_.PaperAt(y);
  const bool onward = y > paperAt_;
  paperAt_ = y;
  if (onward) Settle(false);
}

void PageStream::FormSet(int top, int length) { window_.FormSet(top, length); }

void PageStream::FormFeed(int y) {
  window_.FormFeed(y);
  paperAt_ = y;
  Settle(false);
}

void PageStream::End() { Settle(true); }

void PageStream::Settle(bool end) {
  for (;;) {
    const int paperEnd = std::max(1, window_.paperEnd());
    if (top_ >= paperEnd) break;
    const int bottom = PageBottom(window_, paper_, top_);
    // A form set above the bottom would end the page early, and a line in
    // double height below it may still rise onto it: the paper must be
    // past both.
    if (!end && paperAt_ < bottom + doubleHeightRise) break;
    const std::vector<Picture> pictures = window_.Pictures();
    // The last picture may still grow by a band below: it must be whole
    // before a page it is on is drawn.
    if (!end && !pictures.empty() && pictures.back().top < bottom &&
        paperAt_ <= window_.images().back().y + bandReach) {
      break;
    }
    PageView page{window_, pictures,        {top_, bottom},           {}, {},
                  pages_,  picturesBefore_, end && bottom >= paperEnd};
    for (size_t i = 0; i < pictures.size(); ++i) {
      if (Reaches(page.span, pictures[i].top, pictures[i].bottom + reach)) {
        page.onPage.push_back(i);
      }
    }
    bool starts = false;  // a mark begins on the page
    for (size_t i = 0; i < window_.texts().size(); ++i) {
      const TextRun& run = window_.texts()[i];
      if (OnPage(paper_, page.span, run.y, TextReach(run))) {
        page.texts.push_back(i);
        starts = starts || run.y >= top_;
        deepest_ = std::max(deepest_, std::min(TextBottom(run), bottom) - top_);
      }
    }
    for (const ImageMark& mark : window_.images()) {
      starts = starts || (mark.y >= top_ && mark.y < bottom);
    }
    for (const size_t i : page.onPage) {
      deepest_ =
          std::max(deepest_, std::min(pictures[i].bottom, bottom) - top_);
    }
    top_ = bottom;
    if (paper_.cutSheet && !starts && pages_ + blankSheets_ > 0) {
      // Fed only if print follows.
      ++blankSheets_;
      blankSheet_ = page.span;
    } else {
      for (; blankSheets_ > 0; --blankSheets_) {
        Hand({window_,
              pictures,
              blankSheet_,
              {},
              {},
              pages_,
              picturesBefore_,
              false});
      }
      page.number = pages_;
      Hand(page);
    }
    Forget(top_);
  }
}

void PageStream::Hand(const PageView& page) {
  if (pages_ < pageLimit_) {
    sink_.Page(page);
    ++pages_;
  } else {
    ++pagesPast_;
  }
}

// Keeps whole pictures, so that they are grouped again as they were.
void PageStream::Forget(int top) {
  const std::vector<Picture> pictures = window_.Pictures();
  PageModel kept;
  windowBytes_ = 0;
  for (const Picture& picture : pictures) {
    if (picture.bottom + reach <= top) {
      ++picturesBefore_;
      if (IsLabelPicture(picture)) ++labelPicturesBefore_;
      continue;
    }
    for (size_t m = 0; m < picture.markCount; ++m) {
      const ImageMark& mark = window_.images()[picture.firstMark + m];
      ImageRun run{mark.x, mark.y, mark.columnPitch,
                   window_.pattern(mark.pattern)};
      windowBytes_ += ImageBytes(run.columns);
      kept.Image(std::move(run));
    }
  }
  for (const TextRun& run : window_.texts()) {
    if (TextReach(run) <= top) {
      ++textsBefore_;
      continue;
    }
    windowBytes_ += TextBytes(run);
    kept.Text(TextRun(run));
  }
  for (const int y : window_.formFeeds()) {
    if (y > top) kept.FormFeed(y);
  }
  // The setting in force at top, and those below it.
  const FormStart* holding = nullptr;
  for (const FormStart& form : window_.forms()) {
    if (form.top <= top && (holding == nullptr || form.top >= holding->top)) {
      holding = &form;
    }
  }
  for (const FormStart& form : window_.forms()) {
    if (&form == holding || form.top > top) kept.FormSet(form.top, form.length);
  }
  kept.PaperAt(window_.paperEnd());
  window_ = std::move(kept);
}

std::vector<std::string> PageStream::Messages() const {
  std::vector<std::string> messages;
  if (overfull_ > 0) {
    messages.push_back(std::to_string(overfull_) +
                       " marks were left out: one page held more than " +
                       std::to_string(limit_ >> 20) + " MB of print");
  }
  if (pagesPast_ > 0) {
    messages.push_back(Plural(pagesPast_, "page") + " past the first " +
                       std::to_string(pageLimit_) +
                       " were not drawn: a document holds no more");
  }
  if (behind_ > 0) {
    messages.push_back(std::to_string(behind_) +
                       " marks were left out: the paper went back onto a "
                       "page already finished");
  }
  return messages;
}

}  // namespace vantrel::render
