// SPDX-License-Identifier: GPL-3.0-or-later
// The program around runCli, shared by meteotab-cli, meteotab-netcdf and
// meteotab-plots.
#include <array>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/terminal.h"
#include "platform/signals.h"

namespace {

using meteotab::StandardStream;

// Standard output or standard error written straight to the system, keeping
// the first failure of a write: a full disk or a closed descriptor must not
// pass as a successful run.
class StandardBuffer final : public std::streambuf {
 public:
  explicit StandardBuffer(StandardStream stream) : stream_(stream) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  // The error number of the first failed write, 0 while none failed.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* data = pbase();
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (error_ == 0 && size > 0) error_ = meteotab::writeStandard(stream_, data, size);
    return error_ == 0;
  }

  StandardStream stream_;
  std::array<char, 8192> buffer_;
  int error_ = 0;
};

}  // namespace

namespace meteotab {

CliOutcome runCliProgram(int argc, char** argv, const PlotWriter& plots, const MapWriter& map,
                         std::string_view program) {
  prepareSignals();
  prepareStandardStreams();
  std::vector<std::string> arguments = utf8Arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  StandardBuffer outBuffer(StandardStream::Output);
  std::ostream out(&outBuffer);
  // Standard error is written at once, as std::cerr is.
  StandardBuffer errBuffer(StandardStream::Error);
  std::ostream err(&errBuffer);
  err.setf(std::ios::unitbuf);
  CliOutcome outcome = runCli(static_cast<int>(arguments.size()), pointers.data(), out, err,
                              standardErrorIsTerminal(), systemFileSystem(), plots, map, program);
  out.flush();
  if (outBuffer.error() != 0) {
    err << "meteotab-cli: cannot write standard output: " << systemErrorText(outBuffer.error())
        << '\n';
    if (outcome.exitStatus == kExitSuccess) outcome.exitStatus = kExitFailure;
  }
  err.flush();
  return outcome;
}

}  // namespace meteotab
