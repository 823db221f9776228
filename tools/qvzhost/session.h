// The simulated host as the commands use it: loaded the way the options ask, and called by
// the names that the plug-in registered, as a script would call them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "simhost/simhost.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {

// Loads the plug-in into a fresh simulated host; fails with a one-line message when it cannot.
std::unique_ptr<simhost::Host> LoadHost(const Options &options);

// Turns what a finished call reported into the run's outcome: an exception the plug-in
// raised fails the run; with --verbose the log lines of the call are shown.
void SettleCall(const Options &options, const std::string &what, const simhost::CallResult &call);

// Makes one call into the host, `what` naming it in the messages: a hold rule the plug-in
// broke, or a call the host cannot make, fails the run.
template <class MakeCall>
simhost::CallResult GuardedCall(const std::string &what, MakeCall makeCall) {
  try {
    return makeCall();
  } catch (const simhost::HoldBreach &breach) {
    Fail(what + " broke a hold rule: " + breach.what());
  } catch (const std::invalid_argument &error) {
    Fail("the host cannot call " + what + ": " + error.what());
  }
}

// Calls a registered global function; an exception it raised fails the run.
simhost::CallResult CallGlobal(simhost::Host &host, const Options &options, const std::string &name,
                               std::vector<simhost::Value> args);

// The bytes of a string result; the nil string is empty.
std::string BytesOf(const simhost::Value &value);

// A piece's call gave `got` bytes where `due` were due: a call that runs out of memory gives
// the empty string. Fails the run.
[[noreturn]] void FailIncompletePiece(uint64_t got, uint64_t due);

// Fails the run unless a piece decoded to the `due` bytes.
inline void CheckDecodedPiece(const std::string &bytes, uint64_t due) {
  if (bytes.size() != due) FailIncompletePiece(bytes.size(), due);
}

}  // namespace qvzhost
