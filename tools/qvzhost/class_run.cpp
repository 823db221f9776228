#include "tools/qvzhost/class_run.h"

#include <stdexcept>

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

[[noreturn]] void Interrupt() { throw Failure(kExitInterrupted, "interrupted; nothing written"); }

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

simhost::CallResult CallInstance(simhost::Host &host, REALobject instance,
                                 const std::string &method, std::vector<simhost::Value> args) {
  try {
    return host.CallMethod(instance, method, std::move(args));
  } catch (const simhost::HoldBreach &breach) {
    Fail(std::string(kClassName) + "." + method + " broke a hold rule: " + breach.what());
  } catch (const std::invalid_argument &error) {
    Fail("the host cannot call " + std::string(kClassName) + "." + method + ": " + error.what());
  }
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

  const simhost::CallResult call = CallInstance(host, instance, method, std::move(args));
  if (!log.finished) EndProgress(bar, false);  // a failed allocation fires no event
  SettleCall(options, std::string(kClassName) + "." + method, call);
  if (options.verbose) {
    Note(std::to_string(log.workingCalls) + " Working events, " + std::to_string(log.yields) +
         " yields to the host" + (log.cancelled ? ", cancelled" : ""));
  }
  if (log.cancelled || Interrupted()) Interrupt();
  return BytesOf(call.result);
}

}  // namespace qvzhost
