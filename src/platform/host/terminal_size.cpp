/*
 * Reads the kernel's window size afresh at each call, caching nothing.
 */
#include "platform/host/terminal_size.h"

#include <sys/ioctl.h>

namespace vantrel {

TerminalSize QueryTerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  // Filled by position: rows before columns.
  return {size.ws_row, size.ws_col};
}

}  // namespace vantrel
