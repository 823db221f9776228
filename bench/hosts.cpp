/*
 * Each host is built on first use by a function-local static and is never deleted, so a reference
 * to it stays valid until the process ends.
 */
#include "bench/hosts.h"

#include "process_state/globals.h"
#include "process_state/log.h"

namespace bench {

simhost::Host &LoadedHost() {
  static simhost::Host *host = [] {
    simhost::Config config;
    config.recordEntryCalls = false;
    return new simhost::Host(config);
  }();
  return *host;
}

simhost::Host &InProcessHost() {
  static simhost::Host *host = [] {
    LoadedHost();
    simhost::Config config;
    config.loadPlugin = false;
    config.recordEntryCalls = false;
    auto *made = new simhost::Host(config);
    // Set after construction and before the first caller gets the host.
    gResolver = simhost::Host::Resolver();
    rbversion_rbversion = 2020.02;
    DebuggingEnabled = false;
    return made;
  }();
  return *host;
}

}  // namespace bench
