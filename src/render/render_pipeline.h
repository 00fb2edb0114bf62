// The page pipeline of a rendering: the chosen bytes interpreted onto pages
// that go, as each is finished, to the output files, a PDF on a descriptor
// or the terminal view. The first bytes are held until the paper is chosen
// from them; nothing is in place before Finish commits it.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "render/label_sheets.h"
#include "render/page_stream.h"
#include "render/paper_choice.h"
#include "render/render_file.h"
#include "render/writers.h"

namespace vantrel::render {

class FileWriter;
class CheckedPages;

class Rendition {
 public:
  // offset: where the bytes begin in the stream, for its messages. The
  // view goes to pager when there is one, else to out.
  Rendition(const RenderRequest& request, const SheetPlacement* sheet,
            RenderHost& host, std::ostream& out, Pager* pager, size_t offset);
  ~Rendition();
  Rendition(const Rendition&) = delete;
  Rendition& operator=(const Rendition&) = delete;

  void Feed(std::string_view bytes);
  // Ends the stream, says what was not rendered as meant and puts the
  // output in place. which: the jobs rendered, for the result.
  RenderResult Finish(const std::string& name, const std::string& which,
                      RenderMessages& messages);

 private:
  void Start();

  RenderRequest request_;  // its paper the one chosen
  const SheetPlacement* sheet_;
  RenderHost& host_;
  size_t offset_ = 0;
  std::string head_;
  size_t bytes_ = 0;  // fed
  PaperWatch watch_;
  bool labelRun_ = false;
  PageSink* pages_ = nullptr;
  Pager* pager_ = nullptr;
  std::unique_ptr<PageWriter> view_;
  FileGroup group_;
  std::unique_ptr<FileWriter> files_;
  std::unique_ptr<CheckedPages> checked_;
  std::unique_ptr<PageStream> stream_;
  std::unique_ptr<WidthWatch> width_;
  std::unique_ptr<StreamInterpreter> interpreter_;
};

}  // namespace vantrel::render
