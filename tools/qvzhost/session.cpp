#include "tools/qvzhost/session.h"

#include <exception>

#include "tools/qvzhost/io.h"

namespace qvzhost {
namespace {

// Enough for a late use of any string of the last few calls to show as a use after death.
constexpr size_t kDeadRecordsKept = 256;

simhost::Config ConfigFor(const Options &options) {
  simhost::Config config;
  config.hostVersion = options.hostVersion;
  config.inRuntime = options.runtime;
  config.pluginPath = options.pluginPath;
  // A run makes a few calls per megabyte for as long as the input lasts: nothing that grows
  // with the calls is kept, so memory stays flat. The hold checks of every call stay.
  config.recordEntryCalls = false;
  config.deadRecordsKept = kDeadRecordsKept;
  return config;
}

std::string Describe(const simhost::RaisedException &raised) {
  std::string text = raised.className.empty() ? "an exception" : raised.className;
  if (raised.message && !raised.message->bytes.empty()) {
    text += " (\"" + Printable(raised.message->bytes) + "\")";
  }
  return text;
}

}  // namespace

std::unique_ptr<simhost::Host> LoadHost(const Options &options) {
  try {
    auto host = std::make_unique<simhost::Host>(ConfigFor(options));
    if (options.verbose) {
      for (const std::string &line : host->LoadLog()) Note("load log: " + Printable(line));
    }
    return host;
  } catch (const simhost::HoldBreach &breach) {
    Fail(std::string("the plug-in broke a hold rule while loading: ") + breach.what());
  } catch (const std::exception &error) {
    Fail(std::string("cannot load the plug-in: ") + error.what());
  }
}

void SettleCall(const Options &options, const std::string &what, const simhost::CallResult &call) {
  if (options.verbose) {
    for (const std::string &line : call.log) Note("call log: " + Printable(line));
  }
  if (call.exception) Fail(what + " raised " + Describe(*call.exception) + "; nothing written");
}

simhost::CallResult CallGlobal(simhost::Host &host, const Options &options, const std::string &name,
                               std::vector<simhost::Value> args) {
  const simhost::CallResult call =
      GuardedCall(name, [&] { return host.Call(name, std::move(args)); });
  SettleCall(options, name, call);
  return call;
}

std::string BytesOf(const simhost::Value &value) {
  return value.kind == simhost::Value::Kind::String ? value.bytes : std::string();
}

void FailIncompletePiece(uint64_t got, uint64_t due) {
  Fail("the plug-in gave " + std::to_string(got) + " bytes where " + std::to_string(due) +
       " were due (out of memory?); the output is incomplete");
}

}  // namespace qvzhost
