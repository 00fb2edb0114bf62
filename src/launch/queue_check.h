// Before the first label of a run that prints through lp or lpr without a
// sheet: what the queue takes, asked of the print system by vantrel-queue
// (libcups is its, never ours). A 9-pin printer gets the bytes as now; a
// queue that takes our filter's type gets them named as that type; any
// other queue is refused, with the options that would print on it.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/vantrel_options.h"

namespace vantrel::launch {

struct QueueChoice {
  int status = 0;  // not 0: the run is refused with it, the reason said
  std::vector<std::string> command;  // the print command to run
};

// The print command of options as its queue wants it. asker is
// vantrel-queue (empty: not found). Where the queue cannot be asked (no
// asker, no scheduler, an option of lp's not known here) a warning goes to
// err and the command is kept, as it was before queues were asked.
QueueChoice ChooseQueueCommand(const cli::VantrelOptions& options,
                               const std::filesystem::path& asker,
                               std::ostream& err);

}  // namespace vantrel::launch
