// Long text for a terminal shown page by page: through $PAGER (by the
// shell, as is the custom) or less, or written straight on when standard
// output is not a terminal or no pager can be started.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace vantrel::render {

// Text given in pieces as it is made; the pager starts with the first.
class Pager {
 public:
  Pager() = default;
  ~Pager();  // Close
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;
  // False when standard output could not take it.
  bool Write(std::string_view text);
  // Waits for the pager to be left.
  void Close();

 private:
  void Start();
  bool started_ = false;
  int fd_ = -1;  // to the pager, or standard output
  pid_t child_ = -1;
  bool readerGone_ = false;
};

// Shows text; false when standard output could not take it.
bool ShowPaged(std::string_view text);

}  // namespace vantrel::render
