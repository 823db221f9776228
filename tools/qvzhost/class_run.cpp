/*
 * Drives one plug-in class instance for a whole run. The constructor hooks the instance's events
 * before the first Call, and the handlers share events_: they count, remember a cancel and answer
 * the interrupt state to the plug-in. Call looks at that record once the method has returned, and
 * the destructor reports the totals in a verbose run.
 */
#include "tools/qvzhost/class_run.h"

#include <exception>

#include "tools/qvzhost/interrupt.h"
#include "tools/qvzhost/io.h"
#include "tools/qvzhost/session.h"

namespace qvzhost {
namespace {

constexpr const char *kClassName = "Base64QVZ";

}  // namespace

InstanceRun::InstanceRun(simhost::Host &host, const Options &options,
                         std::function<void(double)> onProgress)
    : host_(host), options_(options) {
  try {
    instance_ = host.NewObject(kClassName);
    host.SetBoolean(instance_, "Yield", options.yield);
  } catch (const std::exception &error) {
    Fail(std::string("cannot make a ") + kClassName + " instance: " + error.what());
  }
  host.OnWorking(instance_, [this, onProgress](double fraction) {
    ++events_.workingCalls;
    // A report of 1 or more also becomes 0: 0.25 passes unchanged, 1.0 arrives as 0.
    onProgress(fraction >= 0 && fraction < 1 ? fraction : 0);  // NaN counts as 0
    return Interrupted();                                      // true asks the plug-in to stop
  });
  // The flag is never cleared, so a later piece that finishes normally cannot hide an earlier
  // cancel.
  host.OnFinished(instance_, [this](bool cancelled) { events_.cancelled |= cancelled; });
  host.SetPendingWork([this] { ++events_.yields; });
}

InstanceRun::~InstanceRun() {
  if (options_.verbose) {
    Note(std::to_string(events_.workingCalls) + " Working events, " +
         std::to_string(events_.yields) + " yields to the host" +
         (events_.cancelled ? ", cancelled" : ""));
  }
}

simhost::CallResult InstanceRun::Call(const std::string &method, std::vector<simhost::Value> args) {
  const std::string what = std::string(kClassName) + "." + method;
  simhost::CallResult call =
      GuardedCall(what, [&] { return host_.CallMethod(instance_, method, std::move(args)); });
  SettleCall(options_, what, call);
  if (events_.cancelled || Interrupted()) FailInterrupted();
  return call;
}

}  // namespace qvzhost
