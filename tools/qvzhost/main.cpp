// qvzhost: a command-line host for the Base64QVZ plug-in, built on the simulated host.
#include <exception>
#include <new>
#include <string>

#include "tools/qvzhost/io.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {
namespace {

int Dispatch(const Options &options) {
  if (options.help) {
    WriteStdout(HelpText(options.command));
    return 0;
  }
  if (options.command == "info") return RunInfo(options);
  if (options.command == "encode") return RunEncode(options);
  if (options.command == "decode") return RunDecode(options);
  if (options.command == "uuencode") return RunUuencode(options);
  return RunUudecode(options);
}

int Run(int argc, char **argv) {
  try {
    return Dispatch(ParseArguments(argc, argv));
  } catch (const Failure &failure) {
    Note(failure.what());
    return failure.code;
  } catch (const std::bad_alloc &) {
    Note("out of memory; nothing written");
  } catch (const std::exception &error) {
    Note(std::string("unexpected failure: ") + error.what());
  }
  return kExitFailure;
}

}  // namespace
}  // namespace qvzhost

int main(int argc, char **argv) {
  qvzhost::KeepOriginalStderr();
  return qvzhost::Run(argc, argv);
}
