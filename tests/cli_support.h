// Runs the built qvzhost as a child process: standard input fed from a string, standard
// output and standard error collected, the exit code or signal reported.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <random>
#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace cli_support {

struct Outcome {
  int exitCode = -1;  // -1: ended by a signal
  int signal = 0;     // the signal that ended it (POSIX)
  std::string out, err;
};

struct Run {
  std::vector<std::string> args;
  std::string input;
  std::string folder;           // working folder; empty: the test's own
  std::string program;          // the executable started; empty: the built qvzhost
  bool stderrTerminal = false;  // standard error is a pseudo-terminal instead of a pipe (POSIX)
  // Called with the child's pid whenever standard error grows; for sending signals (POSIX).
  std::function<void(pid_t, const std::string &err)> onStderr;
  std::vector<std::string> environment;  // "NAME=VALUE" set in the child
  bool stdoutTerminal = false;           // standard output is a pseudo-terminal (POSIX)
  // POSIX only, for the tests of how the tool meets its surroundings:
  std::vector<int> closedStreams;  // of 0, 1, 2: closed in the child before it starts
  bool stdoutReaderGone = false;   // standard output is a pipe whose reader has gone
  std::string stdoutPath;          // standard output is this file (a FIFO, say), opened to write
  bool sigpipeIgnored = false;     // the child starts with SIGPIPE ignored (else the default)
  bool unprivileged = false;       // when the test runs as root, the child runs as nobody
  std::function<void(pid_t)> onStarted;  // called with the child's pid once it runs
};

inline std::string FirstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

#ifdef _WIN32

namespace detail {

// One argument as the C runtime's command-line parser reads it back: in quotes, with the
// backslashes before a quote (and before the closing one) doubled.
inline std::string QuotedArgument(const std::string &arg) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

// A pipe whose child end the child inherits; the test's end stays private.
inline void MakePipe(HANDLE *read, HANDLE *write, bool childReads) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(read, write, &inherit, 0)) std::abort();
  SetHandleInformation(childReads ? *write : *read, HANDLE_FLAG_INHERIT, 0);
}

inline void ReadAll(HANDLE from, std::string *into) {
  char chunk[65536];
  DWORD n = 0;
  while (ReadFile(from, chunk, sizeof chunk, &n, nullptr) && n > 0) into->append(chunk, n);
}

// The test's environment with `settings` ("NAME=VALUE") put in, as CreateProcess takes it:
// each entry ended by a zero byte, the block by one more.
inline std::string EnvironmentBlock(const std::vector<std::string> &settings) {
  auto nameOf = [](const std::string &entry) { return entry.substr(0, entry.find('=', 1)); };
  std::string block;
  char *inherited = GetEnvironmentStringsA();
  for (const char *entry = inherited; *entry != '\0'; entry += std::strlen(entry) + 1) {
    const std::string name = nameOf(entry);
    const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string &s) {
      return _stricmp(nameOf(s).c_str(), name.c_str()) == 0;
    });
    if (!replaced) block.append(entry, std::strlen(entry) + 1);
  }
  FreeEnvironmentStringsA(inherited);
  for (const std::string &setting : settings) block.append(setting.c_str(), setting.size() + 1);
  return block + '\0';
}

}  // namespace detail

// A pseudo-terminal and signals have no Windows counterpart here: the tests that need them
// skip, so `stderrTerminal` and `onStderr` are not used.
inline Outcome RunQvzhost(const Run &run) {
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  detail::MakePipe(&inRead, &inWrite, true);
  detail::MakePipe(&outRead, &outWrite, false);
  detail::MakePipe(&errRead, &errWrite, false);
  const std::string program = run.program.empty() ? QVZ_QVZHOST : run.program;
  std::string commandLine = detail::QuotedArgument(program);
  for (const std::string &a : run.args) commandLine += " " + detail::QuotedArgument(a);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION child = {};
  std::string environment;
  if (!run.environment.empty()) environment = detail::EnvironmentBlock(run.environment);
  // Wine now and then fails to start a program while many start at once (ERROR_INTERNAL_ERROR,
  // before the program runs at all): such a start is tried again.
  bool started = false;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(100 * attempt);
    started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                             environment.empty() ? nullptr : environment.data(),
                             run.folder.empty() ? nullptr : run.folder.c_str(), &startup, &child);
    startError = started ? 0 : GetLastError();
    if (startError != ERROR_INTERNAL_ERROR) break;
  }
  CloseHandle(inRead);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  Outcome outcome;
  if (!started) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    CloseHandle(errRead);
    outcome.err = "cannot start " + program + ": error " + std::to_string(startError);
    return outcome;
  }
  // Each pipe has a thread of its own, so a child that fills one while the test writes or
  // reads another never waits for ever.
  std::thread feeder([&] {
    size_t fed = 0;
    while (fed < run.input.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(run.input.size() - fed, 1 << 20));
      DWORD n = 0;
      if (!WriteFile(inWrite, run.input.data() + fed, chunk, &n, nullptr)) break;  // child gone
      fed += n;
    }
    CloseHandle(inWrite);
  });
  std::thread errReader([&] { detail::ReadAll(errRead, &outcome.err); });
  detail::ReadAll(outRead, &outcome.out);
  errReader.join();
  feeder.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(child.hProcess, &code)) outcome.exitCode = static_cast<int>(code);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return outcome;
}

#else

namespace detail {

constexpr uid_t kNobody = 65534;

[[noreturn]] inline void ExecChild(const Run &run, int in, int out, int err) {
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  if (run.stdoutReaderGone) {
    int gone[2];
    if (pipe(gone) != 0) _exit(127);
    dup2(gone[1], STDOUT_FILENO);
    close(gone[0]);
    close(gone[1]);
  }
  if (!run.stdoutPath.empty()) {
    const int to = open(run.stdoutPath.c_str(), O_WRONLY);
    if (to < 0) _exit(127);
    dup2(to, STDOUT_FILENO);
    close(to);
  }
  for (int fd : run.closedStreams) close(fd);
  signal(SIGPIPE, run.sigpipeIgnored ? SIG_IGN : SIG_DFL);  // the test itself ignores it
  if (run.unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
    _exit(127);
  if (!run.folder.empty() && chdir(run.folder.c_str()) != 0) _exit(127);
  for (const std::string &setting : run.environment) putenv(const_cast<char *>(setting.c_str()));
  std::vector<char *> argv;
#ifdef QVZ_TEST_EMULATOR
  argv.push_back(const_cast<char *>(QVZ_TEST_EMULATOR));  // no kernel help to run the target
#endif
  argv.push_back(const_cast<char *>(run.program.empty() ? QVZ_QVZHOST : run.program.c_str()));
  for (const std::string &a : run.args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

inline bool ReadSome(int fd, std::string &into) {
  char chunk[65536];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n > 0) into.append(chunk, static_cast<size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);  // a terminal whose far side closed reads EIO
}

// macOS has no pipe2 and takes no O_CLOEXEC in posix_openpt: there the descriptors are
// marked close-on-exec right after they are made.
inline bool CloseOnExec(int fd) {
#if defined(__APPLE__)
  return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
#else
  return fd >= 0;
#endif
}

inline bool OpenPipe(int ends[2]) {
#if defined(__APPLE__)
  return pipe(ends) == 0 && CloseOnExec(ends[0]) && CloseOnExec(ends[1]);
#else
  return pipe2(ends, O_CLOEXEC) == 0;
#endif
}

#if defined(__APPLE__)
constexpr int kTerminalOpenFlags = O_RDWR | O_NOCTTY;
#else
constexpr int kTerminalOpenFlags = O_RDWR | O_NOCTTY | O_CLOEXEC;
#endif

// A pseudo-terminal pair: [0] the side the test reads, [1] the side the child writes.
inline bool OpenTerminal(int ends[2]) {
  ends[0] = posix_openpt(kTerminalOpenFlags);
  if (ends[0] < 0 || !CloseOnExec(ends[0]) || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0)
    return false;
  ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return ends[1] >= 0;
}

}  // namespace detail

inline Outcome RunQvzhost(const Run &run) {
  int in[2], out[2], err[2];
  const bool errReady = run.stderrTerminal ? detail::OpenTerminal(err) : detail::OpenPipe(err);
  const bool outReady = run.stdoutTerminal ? detail::OpenTerminal(out) : detail::OpenPipe(out);
  if (!detail::OpenPipe(in) || !outReady || !errReady) std::abort();
  const pid_t pid = fork();
  if (pid == 0) detail::ExecChild(run, in[0], out[1], err[1]);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);  // a child that fails early closes its input
  if (run.onStarted) run.onStarted(pid);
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
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

#endif  // _WIN32

inline Outcome RunQvzhost(std::vector<std::string> args, std::string input = "") {
  Run run;
  run.args = std::move(args);
  run.input = std::move(input);
  return RunQvzhost(run);
}

// A fresh, empty folder under the system's temporary folder, removed at the end of the test.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
#ifdef _WIN32
    // A folder that did not exist before: create_directory answers false for an existing one.
    std::random_device seed;
    for (int attempt = 0; path.empty(); ++attempt) {
      if (attempt == 100) std::abort();
      const auto candidate = std::filesystem::temp_directory_path() /
                             ("qvzhost-test-" + std::to_string(seed()) + std::to_string(seed()));
      if (std::filesystem::create_directory(candidate)) path = candidate;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "qvzhost-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
#endif
  }
  ~TempFolder() {
    std::error_code ignored;
#ifdef _WIN32
    // A file uudecoded with a mode that denies writing is read-only there, and Windows
    // deletes no read-only file.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(path, ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
#endif
    std::filesystem::remove_all(path, ignored);
  }
  std::string operator/(const std::string &name) const { return (path / name).string(); }
};

}  // namespace cli_support
