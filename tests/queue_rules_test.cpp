// Which queue a print command names, what a queue's make-and-model says
// of it, and the lines in which vantrel-queue reports it.
#include "queues/queue_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "queues/queue_facts.h"

namespace vantrel::queues {
namespace {

using Kind = SpoolerCommand::Kind;
using Words = std::vector<std::string>;

TEST(QueueRules, ReadsTheQueueAndServerOfLpAndLpr) {
  const struct {
    Words command;
    Kind kind;
    std::string queue;
    std::string server;
  } cases[] = {
      {{"lp"}, Kind::asks, "", ""},
      {{"lp", "-d", "office"}, Kind::asks, "office", ""},
      {{"/usr/bin/lp", "-doffice", "-t", "-d x"}, Kind::asks, "office", ""},
      {{"lp", "-t", "-d", "-n", "2"}, Kind::asks, "", ""},  // a title "-d"
      {{"lp", "-h", "print:631", "-d", "a", "-d", "b"},
       Kind::asks,
       "b",
       "print:631"},
      {{"lp", "-sE", "-dlabels"}, Kind::asks, "labels", ""},
      {{"lp", "-d", "office", "--", "-o", "raw"}, Kind::asks, "office", ""},
      {{"lpr", "-P", "office", "-H", "/run/cups.sock"},
       Kind::asks,
       "office",
       "/run/cups.sock"},
      {{"lpr", "-#", "2", "-Poffice"}, Kind::asks, "office", ""},
      // The user has said how the job is taken.
      {{"lp", "-d", "dots", "-o", "raw"}, Kind::insists, "dots", ""},
      {{"lp", "-oraw", "-d", "dots"}, Kind::insists, "dots", ""},
      {{"lp", "-o", "media=A4 raw"}, Kind::insists, "", ""},
      {{"lp", "-o", "document-format=text/plain"}, Kind::insists, "", ""},
      {{"lpr", "-l", "-P", "dots"}, Kind::insists, "dots", ""},
      {{"lpr", "-o", "raw"}, Kind::insists, "", ""},
      {{"lp", "-o", "rawness=1"}, Kind::asks, "", ""},
      // lp's -l is no raw flag, and no option of lp's at all.
      {{"lp", "-l", "-d", "dots"}, Kind::unread, "", ""},
      {{"cat"}, Kind::other, "", ""},
      {{"sh", "-c", "lp -d office"}, Kind::other, "", ""},
      {{"lpq", "-P", "x"}, Kind::other, "", ""},
  };
  for (const auto& c : cases) {
    const SpoolerCommand read = ReadSpoolerCommand(c.command);
    std::string words;
    for (const std::string& word : c.command) words += " " + word;
    EXPECT_EQ(read.kind, c.kind) << words;
    if (c.kind == Kind::unread) continue;
    EXPECT_EQ(read.queue, c.queue) << words;
    EXPECT_EQ(read.server, c.server) << words;
  }
  EXPECT_EQ(ReadSpoolerCommand({"lp", "-l"}).unknownOption, "-l");
}

// Our type goes first, so that every word of the user's keeps its meaning
// (an option whose value is missing, a file named, a later -o of theirs).
TEST(QueueRules, NamesTheJobOurTypeAsTheFirstOption) {
  EXPECT_EQ(WithVantrelType({"lp", "-d", "office", "-t"}),
            (Words{"lp", "-o", "document-format=application/vnd.vantrel-escp",
                   "-d", "office", "-t"}));
}

TEST(QueueRules, KnowsNinePinPrintersByTheirMakeAndModel) {
  const struct {
    const char* makeAndModel;
    bool ninePin;
  } cases[] = {
      {"Epson FX-80 Foomatic/epson (recommended)", true},
      {"EPSON LX-300+", true},
      {"Epson FX 870", true},
      {"Epson DFX-5000", true},
      {"Epson 9-Pin Series - CUPS+Gutenprint v5.3.4", true},
      {"Generic 9 pin printer", true},
      {"Citizen 120D Foomatic/eps9high", true},
      {"Generic ESC/P Dot Matrix Printer Foomatic/epson", true},
      {"Epson LQ-570 ESC/P 2 Foomatic/escp2", false},
      {"Epson ESC/P2 printer", false},
      {"Epson WF-3620 Series, ESC/P-R", false},
      {"Epson ESC/P-R Printer", false},
      {"Epson Stylus Photo R800", false},
      {"Epson FXPRO", false},
      {"Epson LQ-1050", false},  // 24 pins
      {"HP LaserJet 4250 Postscript (recommended)", false},
      {"Generic PDF Printer", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesNinePinPrinter(c.makeAndModel), c.ninePin) << c.makeAndModel;
  }
}

TEST(QueueRules, GivesEachQueueWhatItCanPrint) {
  const std::vector<std::string> laser = {"application/pdf",
                                          "application/octet-stream"};
  std::vector<std::string> withOurs = laser;
  withOurs.emplace_back(vantrelType);
  const struct {
    std::string makeAndModel;
    std::vector<std::string> formats;
    QueueTakes takes;
  } cases[] = {
      {"Local Raw Printer",
       {"application/octet-stream"},
       QueueTakes::printerBytes},
      {"local raw printer", withOurs, QueueTakes::printerBytes},
      {"Epson FX-80", withOurs, QueueTakes::printerBytes},
      {"HP LaserJet 4250", withOurs, QueueTakes::vantrelType},
      {"HP LaserJet 4250", laser, QueueTakes::neither},
      {"Vantrel PDF, 9-pin ESC/P as PDF", withOurs, QueueTakes::vantrelType},
      {"Vantrel PDF, 9-pin ESC/P as PDF", laser, QueueTakes::neither},
      // Nothing said of the printer: a raw queue of another scheduler, or
      // a printer that says nothing; only its formats tell.
      {"", withOurs, QueueTakes::vantrelType},
      {"", laser, QueueTakes::neither},
  };
  for (const auto& c : cases) {
    QueueFacts facts;
    facts.answer = QueueFacts::Answer::queue;
    facts.makeAndModel = c.makeAndModel;
    facts.formats = c.formats;
    EXPECT_EQ(WhatQueueTakes(facts), c.takes) << c.makeAndModel;
  }
}

// Any name or message goes through whole; a line never breaks.
TEST(QueueFactsLines, ReadBackAsWritten) {
  QueueFacts facts;
  facts.answer = QueueFacts::Answer::queue;
  facts.name = "office";
  facts.makeAndModel = "Laser 50%\nQUEUE: answer=no-queue";
  facts.formats = {"application/pdf", std::string(vantrelType)};
  const std::string lines = WriteQueueFacts(facts);
  EXPECT_EQ(lines,
            "QUEUE: answer=queue name=office "
            "make-and-model=Laser%2050%25%0AQUEUE:%20answer%3Dno-queue\n"
            "FORMAT: type=application/pdf\n"
            "FORMAT: type=application/vnd.vantrel-escp\n");
  const QueueFacts read = ReadQueueFacts("LATER: key=1\n" + lines + "noise\n");
  EXPECT_EQ(read.answer, QueueFacts::Answer::queue);
  EXPECT_EQ(read.name, "office");
  EXPECT_EQ(read.makeAndModel, facts.makeAndModel);
  EXPECT_EQ(read.formats, facts.formats);
  // A helper that died before its answer said nothing of the queue.
  EXPECT_EQ(ReadQueueFacts("QUEUE: name=office\n").answer,
            QueueFacts::Answer::unreachable);
  EXPECT_EQ(ReadQueueFacts("").answer, QueueFacts::Answer::unreachable);
  EXPECT_EQ(ReadQueueFacts("QUEUE: answer=no-default\n").answer,
            QueueFacts::Answer::noDefault);
}

}  // namespace
}  // namespace vantrel::queues
