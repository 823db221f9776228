// The peer programs the interop tests compare us with. A test names the peers it needs with
// QVZ_NEED_PEERS; when one is missing the test skips and says which Debian package brings
// it, so the suite passes on a machine that has none of them. With QVZ_REQUIRE_PEERS=1 (CI
// sets it once it has installed them) a missing peer fails the test instead, so that the
// interop tests cannot quietly stop running there. On Windows the peers are POSIX programs
// the suite does not run: every one is reported missing there, and its tests skip even under
// QVZ_REQUIRE_PEERS=1, since no package could bring it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <initializer_list>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
extern char **environ;
#endif

namespace peers {

struct Peer {
  const char *program;
  const char *package;  // the Debian package that brings it
  // A command that must also succeed, for peers whose library part may be missing.
  std::vector<std::string> check;
};

inline const std::vector<Peer> &Known() {
  static const std::vector<Peer> known = {
      {"python3", "python3", {"python3", "-c", "import base64, binascii"}},
      {"node", "nodejs", {}},
      {"perl", "perl", {"perl", "-MMIME::Base64", "-e", "1"}},
      {"base64", "coreutils", {}},
      {"basenc", "coreutils", {}},
      {"uuencode", "sharutils", {}},
      {"uudecode", "sharutils", {}},
  };
  return known;
}

// gtest would otherwise print a peer's raw bytes.
inline void PrintTo(const Peer &peer, std::ostream *os) {
  *os << peer.program << " (" << peer.package << ")";
}

inline bool Required() {
#ifdef _WIN32
  return false;
#else
  const char *value = getenv("QVZ_REQUIRE_PEERS");
  return value != nullptr && std::string_view(value) == "1";
#endif
}

#ifndef _WIN32
inline bool OnPath(const std::string &program) {
  const char *path = getenv("PATH");
  std::string_view rest = path ? path : "";
  for (;;) {
    const size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// Runs `argv` with its output thrown away; true when it exits with 0.
inline bool Succeeds(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a program found on PATH, in `folder` when one is given, its standard output sent to
// `stdoutPath` when one is given; answers its exit status, or -1 when it could not be run.
inline int Run(const std::vector<std::string> &argv, const std::string &folder = "",
               const std::string &stdoutPath = "") {
  std::vector<char *> args;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (!stdoutPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
#endif  // _WIN32

inline std::string Join(const std::vector<std::string> &words) {
  std::string out;
  for (const std::string &w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Why `program` cannot be used here, or nothing when it can. Each peer is looked at once.
inline std::string Problem(const std::string &program) {
  static std::map<std::string, std::string> seen;
  if (auto found = seen.find(program); found != seen.end()) return found->second;
  std::string problem = "peer `" + program + "` is not one the tests know";
  bool known = false;
  for (const Peer &peer : Known()) {
    if (program != peer.program) continue;
    known = true;
    const std::string install = ": install the Debian package " + std::string(peer.package);
#ifdef _WIN32
    problem = "peer `" + program + "` is a POSIX program; the Windows suite runs no POSIX " +
              "peer (on Linux" + install + ")";
#else
    if (!OnPath(program))
      problem = "peer `" + program + "` not found on PATH" + install;
    else if (!peer.check.empty() && !Succeeds(peer.check))
      problem = "peer `" + program + "` cannot run `" + Join(peer.check) + "`" + install;
    else
      problem.clear();
#endif
  }
  if (!known) ADD_FAILURE() << problem;
  return seen[program] = problem;
}

// The peers found missing in this run, for the summary at its end.
inline std::set<std::string> &Missing() {
  static std::set<std::string> missing;
  return missing;
}

// One line per peer of `programs` that cannot be used, or nothing when all can.
inline std::string Problems(std::initializer_list<const char *> programs) {
  std::string all;
  for (const char *program : programs) {
    const std::string problem = Problem(program);
    if (problem.empty()) continue;
    Missing().insert(problem);
    all += (all.empty() ? "" : "\n") + problem;
  }
  return all;
}

// Prints, at the end of a run of the test binary, the peers whose tests it skipped.
class Summary : public testing::Environment {
 public:
  void TearDown() override {
    if (Missing().empty()) return;
#ifdef _WIN32
    std::cout << "Peers not run on Windows; their tests skipped:\n";
#else
    std::cout << (Required() ? "Peers missing; their tests failed, as QVZ_REQUIRE_PEERS=1 asks:\n"
                             : "Peers missing; their tests skipped (QVZ_REQUIRE_PEERS=1 fails "
                               "them instead):\n");
#endif
    for (const std::string &problem : Missing()) std::cout << "  " << problem << "\n";
  }
};

inline testing::Environment *const kSummary = testing::AddGlobalTestEnvironment(new Summary);

}  // namespace peers

// Skips the test, or fails it under QVZ_REQUIRE_PEERS=1, unless every named peer can be run.
#define QVZ_NEED_PEERS(...)                                                 \
  do {                                                                      \
    const std::string qvz_peer_problems = ::peers::Problems({__VA_ARGS__}); \
    if (qvz_peer_problems.empty()) break;                                   \
    if (::peers::Required()) FAIL() << qvz_peer_problems;                   \
    GTEST_SKIP() << qvz_peer_problems;                                      \
  } while (false)
