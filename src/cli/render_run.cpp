#include "cli/render_run.h"

#include <poll.h>

#include <cerrno>
#include <ostream>

#include "platform/host/signals.h"
#include "platform/machine.h"
#include "platform/printable.h"

namespace vantrel::cli {

namespace {

class SignalHost : public render::RenderHost {
 public:
  explicit SignalHost(HostSignals& signals) : signals_(signals) {}
  // The signals are let in only while waiting, so none is missed.
  void WaitToRead(int fd) override {
    pollfd wanted{fd, POLLIN, 0};
    while (signals_.Poll(&wanted, 1, -1) < 0) {
      if (errno != EINTR) return;  // the read that follows says why
      signals_.Handle();
    }
  }
  void Check() override { signals_.Check(); }

 private:
  HostSignals& signals_;
};

}  // namespace

int RenderStoppably(const render::RenderRequest& request, std::ostream& out,
                    std::ostream& err) {
  HostSignals signals;
  SignalHost host(signals);
  try {
    return render::RenderPrinterFile(request, out, err, &host);
  } catch (const ProgramEnd& end) {
    out.flush();
    err << "vantrel-render: stopped by signal " << end.exitCode - 128;
    if (!request.output.empty()) {
      err << "; " << Printable(request.output.string()) << " was not made";
    }
    err << "\n";
    return end.exitCode;
  }
}

}  // namespace vantrel::cli
