// Misbehaving "plug-in" code for the simulated host's own tests: plain functions that reach
// the host through its resolver, registered by hand on a host that loads no plug-in, so that
// the host can be called on them exactly as on the real plug-in's functions.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "simhost/simhost.h"

namespace simhost_fakes {

template <class F>
F Entry(const char *name) {
  return reinterpret_cast<F>(simhost::Host::Resolver()(name));
}

inline REALstring Build(const char *text) {
  return Entry<REALBuildStringProc>("REALBuildString")(text, static_cast<int32_t>(strlen(text)));
}
inline void Lock(REALstring s) { Entry<REALLockStringProc>("REALLockString")(s); }
inline void Unlock(REALstring s) { Entry<REALUnlockStringProc>("REALUnlockString")(s); }
inline const char *Bytes(REALstring s) {
  return Entry<StringGetCStringProc>("StringGetCString")(s);
}

inline simhost::Config NoPlugin() {
  simhost::Config config;
  config.loadPlugin = false;
  return config;
}

// Registers global functions the way a plug-in would, from inside a hand-made call.
struct Fake {
  const char *declaration;
  REALproc function;
};

template <class F>
REALproc Code(F f) {
  return reinterpret_cast<REALproc>(f);
}

inline void RegisterFakes(simhost::Host &host, const std::vector<Fake> &fakes) {
  host.BeginCall();
  for (const Fake &fake : fakes) {
    REALmethodDefinition record = {fake.function, nullptr, fake.declaration, 4, 0, nullptr};
    Entry<PluginRegisterMethodProc>("PluginRegisterMethod")(&record);
  }
  host.EndCall();
}

// The message of the HoldBreach that `call` throws, or "" when it throws none.
template <class Call>
std::string BreachOf(Call call) {
  try {
    call();
  } catch (const simhost::HoldBreach &breach) {
    return breach.what();
  }
  return "";
}

inline void ExpectAllIn(const std::string &message, const std::vector<std::string> &parts) {
  for (const std::string &part : parts)
    EXPECT_NE(message.find(part), std::string::npos) << "missing \"" << part << "\" in\n"
                                                     << message;
}

}  // namespace simhost_fakes
