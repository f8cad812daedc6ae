// The program around runCli, shared by meteotab-cli and meteotab-plots.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "cli/cli.h"
#include "platform/signals.h"

namespace {

// Standard output written straight to its descriptor, keeping the first
// failure of a write: a full disk or a closed descriptor must not pass as a
// successful run.
class StandardOutput final : public std::streambuf {
 public:
  StandardOutput() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  // errno of the first failed write, 0 while none failed.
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
    std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    while (size > 0 && error_ == 0) {
      const ssize_t n = ::write(STDOUT_FILENO, data, size);
      if (n <= 0) {
        if (n == 0 || errno != EINTR) error_ = n == 0 ? EIO : errno;
        continue;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return error_ == 0;
  }

  std::array<char, 8192> buffer_;
  int error_ = 0;
};

}  // namespace

namespace meteotab {

int runCliProgram(int argc, char** argv, const PlotWriter& plots) {
  prepareSignals();
  StandardOutput buffer;
  std::ostream out(&buffer);
  int code = runCli(argc, argv, out, std::cerr, isatty(STDERR_FILENO) == 1, systemFileSystem(), plots);
  out.flush();
  if (buffer.error() != 0) {
    std::cerr << "meteotab-cli: cannot write standard output: " << std::strerror(buffer.error())
              << '\n';
    if (code == kExitSuccess) code = kExitFailure;
  }
  return code;
}

}  // namespace meteotab
