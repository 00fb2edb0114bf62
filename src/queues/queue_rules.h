// Which queue a print command sends to, and what that queue can be given.
// A 9-pin printer takes vantrel's bytes as they are; so does any queue the
// user says is one, by -o raw (or lpr -l) or a document-format of their
// own. A queue that takes our filter's type gets the bytes named as that
// type; any other queue (a laser's or an inkjet's) would print the bytes
// as garbage, and is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "queues/queue_facts.h"

namespace vantrel::queues {

// The type our CUPS filter turns into PDF.
inline constexpr std::string_view vantrelType = "application/vnd.vantrel-escp";

// A print command as it bears on its queue.
struct SpoolerCommand {
  enum class Kind {
    other,    // not lp or lpr: sent to as it is, never asked about
    insists,  // lp or lpr told how to take the job: sent to as it is
    asks,     // lp or lpr, queue (empty: the default) to be asked about
    unread,   // lp or lpr with an option not known: the queue is not known
  };
  Kind kind = Kind::other;
  std::string queue;
  std::string server;  // -h (lp) or -H (lpr); empty: the print system's own
  std::string unknownOption;  // for unread
};

// Reads lp's -d NAME, -dNAME, -h SERVER and lpr's -P, -H; -o raw,
// -o document-format=TYPE and lpr -l mean the user has decided.
SpoolerCommand ReadSpoolerCommand(const std::vector<std::string>& command);

// The command with the job named as our filter's type, as its first
// option: every word of the user's keeps its place and meaning.
std::vector<std::string> WithVantrelType(std::vector<std::string> command);

// Whether a make-and-model names a 9-pin ESC/P printer or driver: "9-pin"
// (or "9 pin", "9pin"), the ghostscript drivers eps9*, Epson's 9-pin
// families (FX, LX, MX, RX, DFX, with a model number), or "ESC/P" that is
// not ESC/P 2 or ESC/P-R (inkjets and 24-pin printers' languages).
bool NamesNinePinPrinter(std::string_view makeAndModel);

enum class QueueTakes { printerBytes, vantrelType, neither };

// What a queue that answered can be given: the bytes for a raw queue
// (make-and-model "Local Raw Printer", as CUPS names one) or a 9-pin
// printer (not the package's own PDF queue, "Vantrel PDF, 9-pin ESC/P as
// PDF"); our type where the queue lists it; else neither, a queue that
// says nothing of its printer included.
QueueTakes WhatQueueTakes(const QueueFacts& facts);

}  // namespace vantrel::queues
