// What the machine needs from the screen and keyboard it runs on. The host
// implementation drives a real terminal; the memory one serves tests.
#pragma once

#include "platform/console.h"
#include "platform/keys.h"

namespace vantrel {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Brings the shown screen up to date with the console (changed cells only).
  virtual void Present(const Console& console) = 0;
  // The next key typed, or empty; never waits.
  virtual KeyValue PollKey() = 0;
  // Blocks until a key may be waiting. Presents the screen first.
  virtual void WaitForInput(const Console& console) = 0;
  // 3 on a colour terminal, 7 on a monochrome one.
  virtual int VideoMode() const = 0;
};

}  // namespace vantrel
