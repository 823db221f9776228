// Runs the built qvzhost as a child process: standard input fed from a string, standard
// output and standard error collected, the exit code or signal reported.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace cli_support {

struct Outcome {
  int exitCode = -1;  // -1: ended by a signal
  std::string out, err;
};

struct Run {
  std::vector<std::string> args;
  std::string input;
  std::string folder;           // working folder; empty: the test's own
  bool stderrTerminal = false;  // standard error is a pseudo-terminal instead of a pipe
  // Called with the child's pid whenever standard error grows; for sending signals.
  std::function<void(pid_t, const std::string &err)> onStderr;
  std::vector<std::string> environment;  // "NAME=VALUE" set in the child
};

inline std::string FirstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

namespace detail {

[[noreturn]] inline void ExecChild(const Run &run, int in, int out, int err) {
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  if (!run.folder.empty() && chdir(run.folder.c_str()) != 0) _exit(127);
  for (const std::string &setting : run.environment) putenv(const_cast<char *>(setting.c_str()));
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(QVZ_QVZHOST));
  for (const std::string &a : run.args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  execv(QVZ_QVZHOST, argv.data());
  _exit(127);
}

inline bool ReadSome(int fd, std::string &into) {
  char chunk[65536];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n > 0) into.append(chunk, static_cast<size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);  // a terminal whose far side closed reads EIO
}

// A pseudo-terminal pair: [0] the side the test reads, [1] the side the child writes.
inline bool OpenTerminal(int ends[2]) {
  ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) return false;
  ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return ends[1] >= 0;
}

}  // namespace detail

inline Outcome RunQvzhost(const Run &run) {
  int in[2], out[2], err[2];
  const bool errReady = run.stderrTerminal ? detail::OpenTerminal(err) : pipe2(err, O_CLOEXEC) == 0;
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || !errReady) std::abort();
  const pid_t pid = fork();
  if (pid == 0) detail::ExecChild(run, in[0], out[1], err[1]);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);  // a child that fails early closes its input
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  Outcome outcome;
  size_t fed = 0;
  int inFd = in[1];
  if (run.input.empty()) close(inFd), inFd = -1;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    fds[0].fd = outOpen ? out[0] : -1;
    fds[1].fd = errOpen ? err[0] : -1;
    if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents) outOpen = detail::ReadSome(out[0], outcome.out);
    if (fds[1].revents) {
      errOpen = detail::ReadSome(err[0], outcome.err);
      if (run.onStderr) run.onStderr(pid, outcome.err);
    }
    if (inFd >= 0 && fds[2].revents) {
      const ssize_t n = write(inFd, run.input.data() + fed, run.input.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) fed = run.input.size();
      if (fed == run.input.size()) close(inFd), inFd = -1;
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

inline Outcome RunQvzhost(std::vector<std::string> args, std::string input = "") {
  return RunQvzhost(Run{std::move(args), std::move(input), "", false, nullptr, {}});
}

// A fresh, empty folder under the system's temporary folder, removed at the end of the test.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvzhost-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string operator/(const std::string &name) const { return (path / name).string(); }
};

}  // namespace cli_support
