#include "queues/cups/ask_queue.h"

#include <cups/cups.h>

#include <memory>

namespace vantrel::queues {
namespace {

using Answer = QueueFacts::Answer;

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct InfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

QueueFacts Unreachable(const std::string& server) {
  QueueFacts facts;
  facts.answer = Answer::unreachable;
  facts.reason = std::string(cupsServer()) + ": " + cupsLastErrorString();
  if (!server.empty() && facts.reason.empty()) facts.reason = server;
  return facts;
}

}  // namespace

QueueFacts AskQueue(const std::string& queue, const std::string& server,
                    int timeoutMs) {
  if (!server.empty()) cupsSetServer(server.c_str());
  const std::unique_ptr<http_t, HttpClose> http(
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                   cupsEncryption(), 1, timeoutMs, nullptr));
  if (!http) return Unreachable(server);
  httpSetTimeout(http.get(), timeoutMs / 1000.0, nullptr, nullptr);
  const std::unique_ptr<cups_dest_t, DestFree> dest(cupsGetNamedDest(
      http.get(), queue.empty() ? nullptr : queue.c_str(), nullptr));
  QueueFacts facts;
  facts.name = queue;
  if (!dest) {
    const ipp_status_t status = cupsLastError();
    if (status != IPP_STATUS_OK && status != IPP_STATUS_ERROR_NOT_FOUND &&
        status != IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED) {
      return Unreachable(server);
    }
    facts.answer = queue.empty() ? Answer::noDefault : Answer::noQueue;
    return facts;
  }
  facts.answer = Answer::queue;
  facts.name = dest->name;
  if (const char* model = cupsGetOption("printer-make-and-model",
                                        dest->num_options, dest->options)) {
    facts.makeAndModel = model;
  }
  const std::unique_ptr<cups_dinfo_t, InfoFree> info(
      cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) return Unreachable(server);
  ipp_attribute_t* formats = cupsFindDestSupported(
      http.get(), dest.get(), info.get(), "document-format");
  for (int i = 0; formats != nullptr && i < ippGetCount(formats); ++i) {
    if (const char* format = ippGetString(formats, i, nullptr)) {
      facts.formats.emplace_back(format);
    }
  }
  return facts;
}

}  // namespace vantrel::queues
