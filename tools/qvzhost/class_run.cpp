#include "tools/qvzhost/class_run.h"

#include <exception>

#include "tools/qvzhost/interrupt.h"
#include "tools/qvzhost/io.h"
#include "tools/qvzhost/progress_bar.h"
#include "tools/qvzhost/session.h"

namespace qvzhost {
namespace {

constexpr const char *kClassName = "Base64QVZ";

// What the instance's events told the run.
struct EventLog {
  int workingCalls = 0;
  int yields = 0;
  bool finished = false;
  bool cancelled = false;
};

void AttachHandlers(simhost::Host &host, REALobject instance, ProgressBar &bar, EventLog &log) {
  host.OnWorking(instance, [&bar, &log](double fraction) {
    ++log.workingCalls;
    DrawProgress(bar, fraction);
    return Interrupted();  // true asks the plug-in to stop
  });
  host.OnFinished(instance, [&bar, &log](bool cancelled) {
    log.finished = true;
    log.cancelled = cancelled;
    EndProgress(bar, !cancelled);
  });
  host.SetPendingWork([&log] { ++log.yields; });
}

}  // namespace

std::string RunThroughInstance(simhost::Host &host, const Options &options,
                               const std::string &method, std::vector<simhost::Value> args) {
  REALobject instance = nullptr;
  try {
    instance = host.NewObject(kClassName);
    host.SetBoolean(instance, "Yield", options.yield);
  } catch (const std::exception &error) {
    Fail(std::string("cannot make a ") + kClassName + " instance: " + error.what());
  }
  ProgressBar bar = StartProgressBar(options.progress, options.command);
  EventLog log;
  AttachHandlers(host, instance, bar, log);

  const std::string what = std::string(kClassName) + "." + method;
  const simhost::CallResult call =
      GuardedCall(what, [&] { return host.CallMethod(instance, method, std::move(args)); });
  if (!log.finished) EndProgress(bar, false);  // a failed allocation fires no event
  SettleCall(options, what, call);
  if (options.verbose) {
    Note(std::to_string(log.workingCalls) + " Working events, " + std::to_string(log.yields) +
         " yields to the host" + (log.cancelled ? ", cancelled" : ""));
  }
  if (log.cancelled || Interrupted()) FailInterrupted();
  return BytesOf(call.result);
}

}  // namespace qvzhost
