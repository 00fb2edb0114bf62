// LPT1: on the host: a file appended to, a printer device written raw, or a
// print command (a spooler) that gets the whole run when the program ends,
// or a renderer of our own that gets the bytes as they are sent.
// Nothing is touched before the first byte (a renderer started before the
// run to settle its sheet makes nothing until it is sent one that prints).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/renderer_child.h"
#include "platform/host/signals.h"
#include "platform/printer.h"

namespace vantrel {

struct PrinterTarget {
  // A regular file (appended to, made at the first byte) or a device: a
  // character device, a FIFO, or any name under /dev/.
  std::filesystem::path path = "LPT1.PRN";
  // When not empty: the program command[0], looked up on PATH and started
  // without a shell with the arguments command[1..], fed the whole output
  // of the run as one job when the program ends; path is then not used.
  std::vector<std::string> command;
  // With command: a renderer of our own, commandRenderer[0] a path, that
  // makes a PDF of the spooled run (given -o PDF and the spool file when
  // the program ends); the command is then fed the PDF instead.
  std::vector<std::string> commandRenderer;
  // When not empty: a renderer of our own, renderer[0] a path, started
  // without a shell at the first byte that prints and fed each output as
  // it is sent; it makes renderedFile and must end with status 0 when the
  // run is finished. path and command are then not used.
  std::vector<std::string> renderer;
  std::filesystem::path renderedFile;
  // With renderer: one started with those words before the run, which
  // takes the run's first renderer's place.
  std::shared_ptr<RendererChild> startedRenderer;
  bool renderedFilePerPage = false;  // PNG: NAME.png, NAME-2.png, ...
  int timeoutMs = 10000;  // a printer that takes no byte this long: 24
  // Let in at every pause while the printer keeps the program waiting, so
  // that the program can still be ended or suspended; none in tests.
  HostSignals* signals = nullptr;
};

// The error number for a line printer whose write failed with writeError
// (EAGAIN or 0: it took nothing within the time-out), given its status byte
// from LPGETSTATUS, or a negative status when the device has none.
int16_t LinePrinterError(int status, int writeError);

// The port for target: the command's spooler, a device, or a printer file.
std::unique_ptr<PrinterPort> MakeHostPrinter(PrinterTarget target);

}  // namespace vantrel
