// A print system's filter from 9-pin ESC/P to PDF: the arguments a CUPS
// filter is given (job, user, title, copies, options, an optional file),
// the queue's and job's options turned into the renderer's, the PDF on a
// descriptor and the messages with the prefixes the scheduler reads.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cups {

// Exit statuses: 0 printed, 1 the job failed; a wrong call is also 1, as a
// filter has no usage status of its own.
constexpr int filterOk = 0;
constexpr int filterFailed = 1;

struct FilterCall {
  std::string job, user, title, copies, options;
  std::string file;  // empty: standard input
};

// The call from argv; false when the count of arguments is not 6 or 7.
bool ParseFilterCall(int argc, char* const* argv, FilterCall& call);

// "name=value name='a b' flag noflag" as name and value pairs; a bare name
// is "true", "noname" is name "false".
std::vector<std::pair<std::string, std::string>> ParseOptions(
    std::string_view text);

// An option the renderer's command line cannot say is wrong.
struct OptionProblem {
  std::string message;
};

// The paper of the print system's PageSize (a PPD's name: A4, Letter,
// Custom.100x50mm) or else media (the first of its comma-separated values
// that names a size, in any of CUPS's names), as paper= takes it: A4,
// Letter or WxH in millimetres. Nothing when neither names a size; a
// PageSize that is no size is an OptionProblem.
std::optional<std::string> PaperOfMedia(const std::string& media,
                                        const std::string& pageSize);

// The queue's and job's options as vantrel-render's (paper, margin,
// charset, sheet, first-label, outline, offset, dot-size; media and
// PageSize as
// paper, when neither paper nor sheet is given), for every job of the
// stream; others are the print system's. The file and the output are not
// among them. Throws OptionProblem.
std::vector<std::string> RendererArguments(const FilterCall& call);

// Renders the call's stream as a PDF onto outFd, messages to err.
int RunFilter(const FilterCall& call, int outFd, std::ostream& err);

}  // namespace vantrel::cups
