// The command-line host: what its pieces share. Every operation runs through the functions
// that the plug-in registered with the simulated host, as a script would call them.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvzhost {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// A run stopped by SIGINT, SIGTERM or SIGHUP exits with 128 + the signal, as shells report it.
inline constexpr int kExitSignalBase = 128;

// The host builds strings with a signed 32-bit length, so no argument or result may be longer.
inline constexpr uint64_t kHostStringMax = 2147483647;

inline constexpr const char *kVersion = QVZ_VERSION;  // the project's, from CMakeLists.txt

// Ends the run: main prints "qvzhost: <message>" on stderr and exits with `code`.
struct Failure : std::runtime_error {
  enum class Kind { Plain, Interrupted, BrokenPipe };
  Failure(int exitCode, const std::string &message, Kind k = Kind::Plain)
      : std::runtime_error(message), code(exitCode), kind(k) {}
  int code;
  Kind kind;
};

[[noreturn]] inline void Fail(const std::string &message) { throw Failure(kExitFailure, message); }
[[noreturn]] inline void UsageError(const std::string &message) {
  throw Failure(kExitUsage, message);
}
// A stopping signal came (interrupt.cpp); main words the message: whether any output went
// out before.
[[noreturn]] void FailInterrupted();
// Standard output's reader went away while SIGPIPE was not ignored: main ends an open bar
// line and then ends the process by SIGPIPE, as GNU tools end.
[[noreturn]] inline void FailBrokenPipe() {
  throw Failure(kExitFailure, "broken pipe", Failure::Kind::BrokenPipe);
}

enum class ProgressMode { Off, Auto, Always };

struct Options {
  std::string command;  // empty: none given
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
  bool verbose = false;

  // How the simulated host presents itself.
  std::optional<double> hostVersion = 2020.02;  // nullopt: the host reports no version
  bool runtime = false;                         // true: a built application
  std::string pluginPath;                       // empty: the host's default

  // encode / decode
  bool url = false;
  bool decode = false;  // encode -d: decode, as base64(1) does
  std::optional<int64_t> wrap;
  std::optional<std::string> breakString;
  ProgressMode progress = ProgressMode::Off;  // every command but info
  bool yield = false;
  bool strict = false;  // decode: skipped characters and data after the end are errors

  // uuencode / uudecode
  std::optional<uint32_t> mode;  // nullopt: the input file's permission bits
  bool base64 = false;           // uuencode -m: begin-base64 text
  std::string outputPath;        // IsStandardOutputPath: standard output; empty: the name
  bool useName = false;          // the begin line's name, the default spelled out
  bool force = false;
};

// How -o names standard output: "-", or /dev/stdout as well.
inline bool IsStandardOutputPath(const std::string &path) {
  return path == "-" || path == "/dev/stdout";
}

// options.cpp
Options ParseArguments(int argc, char **argv);
std::string DecodeEscapes(const std::string &text);
// The options `command` takes ("": the host options), one to a line, from the option table.
std::string OptionList(const std::string &command);

// help.cpp
std::string HelpText(const std::string &command);  // empty command: the overview

// Commands; each returns the exit code of a successful run and throws Failure otherwise.
int RunInfo(const Options &options);
int RunEncode(const Options &options);
int RunDecode(const Options &options);
int RunUuencode(const Options &options);
int RunUudecode(const Options &options);

}  // namespace qvzhost
