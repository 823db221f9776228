// qvzhost: a command-line host for the Base64QVZ plug-in, built on the simulated host.
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tools/qvzhost/interrupt.h"
#include "tools/qvzhost/io.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

// Every piece's call allocates buffers of the same few sizes. A long-running host keeps its
// heap; so does this one, instead of mapping and faulting in fresh pages for every call.
void KeepFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

int Dispatch(const Options &options) {
  const bool writesStdout =
      options.help || options.version || options.command == "info" || options.command == "uuencode";
  if (writesStdout) RequireStandardStream(STDOUT_FILENO);
  if (options.help) {
    WriteStdout(HelpText(options.command));
    return 0;
  }
  if (options.version) {
    WriteStdout(std::string("qvzhost ") + kVersion + "\n");
    return 0;
  }
  if (options.command == "info") return RunInfo(options);
  if (options.command == "encode") return RunEncode(options);
  if (options.command == "decode") return RunDecode(options);
  if (options.command == "uuencode") return RunUuencode(options);
  return RunUudecode(options);
}

std::string InterruptedMessage() {
  std::string stopped = "interrupted";
  if (InterruptSignal() == SIGTERM) stopped = "stopped by SIGTERM";
#ifdef SIGHUP
  if (InterruptSignal() == SIGHUP) stopped = "stopped by SIGHUP";
#endif
  const uint64_t written = StdoutBytes();
  if (written == 0) return stopped + "; nothing written";
  return stopped + "; the output stops after " + std::to_string(written) + " bytes";
}

int Run(int argc, char **argv) {
  try {
    return Dispatch(ParseArguments(argc, argv));
  } catch (const Failure &failure) {
    if (failure.kind == Failure::Kind::Interrupted) {
      // After the "^C" a terminal shows, or an open progress bar.
      if (InterruptMessageNeedsFreshLine() && !StderrLineOpen()) WriteAll(OriginalStderr(), "\n");
      Note(InterruptedMessage());
    } else if (failure.kind == Failure::Kind::BrokenPipe) {
      // Whatever the run made is cleaned up by now; the bar's line ends before the process.
      if (StderrLineOpen()) WriteAll(OriginalStderr(), "\n");
      EndByBrokenPipe();
    } else {
      Note(failure.what());
    }
    return failure.code;
  } catch (const std::bad_alloc &) {
    Note("out of memory; the output is incomplete or missing");
  } catch (const std::exception &error) {
    Note(std::string("unexpected failure: ") + error.what());
  }
  return kExitFailure;
}

}  // namespace
}  // namespace qvzhost

int main(int argc, char **argv) {
  qvzhost::SecureStandardStreams();
  qvzhost::KeepOriginalStderr();
  qvzhost::KeepFreedMemory();
  qvzhost::CatchInterrupt();
  return qvzhost::Run(argc, argv);
}
