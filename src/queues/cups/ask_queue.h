// Asks the print system (CUPS, through libcups) what one queue is: its
// make-and-model and the document formats it takes.
#pragma once

#include <string>

#include "queues/queue_facts.h"

namespace vantrel::queues {

// queue empty: the default destination, as lp finds it (LPDEST, PRINTER,
// lpoptions, the scheduler's default). server empty: the print system's
// own (CUPS_SERVER, client.conf), else host[:port] or a socket's path.
// Each request gives up after timeoutMs.
QueueFacts AskQueue(const std::string& queue, const std::string& server,
                    int timeoutMs);

}  // namespace vantrel::queues
