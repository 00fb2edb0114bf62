// The size a terminal says it has: the one place that asks the kernel.
#pragma once

namespace vantrel {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

// The size of the terminal on fd; 0 x 0 when fd is no terminal, and 0 in
// either count that the terminal does not tell.
TerminalSize QueryTerminalSize(int fd);

}  // namespace vantrel
