#include "launch/queue_check.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>

#include "cli/command_line.h"
#include "platform/host/child_process.h"
#include "platform/host/printer_ports.h"
#include "queues/queue_facts.h"
#include "queues/queue_rules.h"

namespace vantrel::launch {

namespace fs = std::filesystem;

using cli::Printable;
using queues::QueueFacts;
using queues::QueueTakes;
using queues::SpoolerCommand;

namespace {

// The most of vantrel-queue's answer read: a queue's formats are a few
// dozen lines.
constexpr size_t answerBytes = 1 << 16;
// Past the asker's own time-out, before it is given up.
constexpr int graceMs = 2000;

// vantrel-queue's answer for the command's queue; unreachable with a
// reason when it could not be had.
QueueFacts Ask(const fs::path& asker, const SpoolerCommand& spooler,
               int timeoutMs) {
  QueueFacts failed;
  const int timeoutSeconds = (timeoutMs + 999) / 1000;
  ChildSetup setup;
  setup.words = {asker.string(), "--timeout", std::to_string(timeoutSeconds)};
  if (!spooler.server.empty()) {
    setup.words.insert(setup.words.end(), {"--server", spooler.server});
  }
  // "--": a queue named like an option is still a queue.
  if (!spooler.queue.empty()) {
    setup.words.insert(setup.words.end(), {"--", spooler.queue});
  }
  int answerPipe[2];
  if (pipe2(answerPipe, O_CLOEXEC) != 0) {
    failed.reason = std::strerror(errno);
    return failed;
  }
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  setup.inFd = nullFd;
  setup.logFd = answerPipe[1];
  ChildProcess child;
  const int error = nullFd < 0 ? errno : child.Start(setup);
  if (nullFd >= 0) close(nullFd);
  close(answerPipe[1]);
  if (error != 0) {
    close(answerPipe[0]);
    failed.reason =
        asker.string() + " could not be started: " + std::strerror(error);
    return failed;
  }
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(timeoutMs + graceMs);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd watch = {answerPipe[0], POLLIN, 0};
    const int ready =
        left.count() <= 0 ? 0 : poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    char piece[4096];
    const ssize_t got = read(answerPipe[0], piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (answer.size() < answerBytes) {
      answer.append(piece, static_cast<size_t>(got));
    }
  }
  close(answerPipe[0]);
  if (timedOut) {
    child.Stop(0);
    failed.reason = "the print system took more than " +
                    std::to_string(timeoutSeconds) + " seconds to answer";
    return failed;
  }
  child.Wait(nullptr);
  return queues::ReadQueueFacts(answer);
}

// "lp -d office" and the like, or "the default queue".
std::string QueueName(const SpoolerCommand& spooler, const QueueFacts& facts) {
  const std::string& name = facts.name.empty() ? spooler.queue : facts.name;
  return name.empty() ? "the default queue" : "the queue " + name;
}

}  // namespace

QueueChoice ChooseQueueCommand(const cli::VantrelOptions& options,
                               const fs::path& asker, std::ostream& err) {
  QueueChoice choice{0, options.printerCommand};
  const SpoolerCommand spooler = queues::ReadSpoolerCommand(choice.command);
  const std::string unchanged = "; the printer bytes go to it unchanged\n";
  const std::string program = fs::path(choice.command.front()).filename();
  switch (spooler.kind) {
    case SpoolerCommand::Kind::other:
    case SpoolerCommand::Kind::insists:
      return choice;
    case SpoolerCommand::Kind::unread:
      err << "vantrel: warning: " << Printable(program) << "'s option "
          << Printable(spooler.unknownOption)
          << " is not known here, so its queue could not be asked what it "
             "takes"
          << unchanged;
      return choice;
    case SpoolerCommand::Kind::asks:
      break;
  }
  if (asker.empty()) {
    err << "vantrel: warning: vantrel-queue is not installed, so "
        << Printable(QueueName(spooler, {})) << " could not be asked what it "
        << "takes" << unchanged;
    return choice;
  }
  const QueueFacts facts = Ask(asker, spooler, options.printerTimeoutMs);
  const std::string queue = QueueName(spooler, facts);
  const char queueLetter = program == "lpr" ? 'P' : 'd';
  switch (facts.answer) {
    case QueueFacts::Answer::unreachable:
      err << "vantrel: warning: the print system could not be asked what "
          << Printable(queue) << " takes ("
          << Printable(facts.reason.empty() ? "no answer" : facts.reason) << ")"
          << unchanged;
      return choice;
    case QueueFacts::Answer::noQueue:
      err << "vantrel: the print system has no queue "
          << Printable(spooler.queue) << " (for "
          << Printable(CommandText(choice.command))
          << "); lpstat -p lists the queues there are\n";
      choice.status = cli::exitUsage;
      return choice;
    case QueueFacts::Answer::noDefault:
      err << "vantrel: the print system has no default queue for "
          << Printable(CommandText(choice.command)) << ": name one with -"
          << queueLetter << " NAME (lpstat -p lists them)\n";
      choice.status = cli::exitUsage;
      return choice;
    case QueueFacts::Answer::queue:
      break;
  }
  switch (queues::WhatQueueTakes(facts)) {
    case QueueTakes::printerBytes:
      return choice;
    case QueueTakes::vantrelType:
      choice.command = queues::WithVantrelType(std::move(choice.command));
      return choice;
    case QueueTakes::neither:
      break;
  }
  std::vector<std::string> raw = choice.command;
  raw.insert(raw.end(), {"-o", "raw"});
  const std::string model =
      facts.makeAndModel.empty() ? "" : " (" + facts.makeAndModel + ")";
  err << "vantrel: " << Printable(queue + model)
      << " cannot print 9-pin ESC/P, and its print system has no "
         "vantrel-cups-filter: print label sheets on it with --sheet PRODUCT "
         "before --printer-command, or, if it is a 9-pin printer after all, "
         "add -o raw to the print command ("
      << Printable(CommandText(raw)) << ")\n";
  choice.status = cli::exitUsage;
  return choice;
}

}  // namespace vantrel::launch
