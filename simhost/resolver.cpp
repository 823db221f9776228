// The host's resolver and the "current host" that context-free entry points serve.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "simhost/internal.h"

namespace simhost::detail {
namespace {

// Per thread: in a thread-safe host each thread is inside calls of its own.
thread_local HostState *gCurrentHost = nullptr;

// Allocated once and never destroyed, so the list is still usable while other static objects are
// torn down.
std::vector<HostState *> &LiveHosts() {
  static auto *hosts = new std::vector<HostState *>();
  return *hosts;
}

}  // namespace

// The host set for this thread comes first, else the one added last. With A then B live and none
// set, B answers; once B is removed, A does.
HostState *CurrentHost() {
  if (gCurrentHost != nullptr) return gCurrentHost;
  return LiveHosts().empty() ? nullptr : LiveHosts().back();
}

HostState *ExplicitCurrentHost() { return gCurrentHost; }

void SetCurrentHost(HostState *h) { gCurrentHost = h; }

// One mutex serves all hosts, and it is recursive, so a thread that holds it may lock again.
// Otherwise the lock returned is empty and holds nothing.
std::unique_lock<std::recursive_mutex> LockHost(const HostState *h) {
  static std::recursive_mutex bookkeeping;
  if (h == nullptr || !h->config.threadSafe) return {};
  return std::unique_lock<std::recursive_mutex>(bookkeeping);
}

void AddLiveHost(HostState *h) { LiveHosts().push_back(h); }

void RemoveLiveHost(HostState *h) {
  std::vector<HostState *> &hosts = LiveHosts();
  hosts.erase(std::remove(hosts.begin(), hosts.end(), h), hosts.end());
  if (gCurrentHost == h) gCurrentHost = nullptr;
}

// Does nothing for a null host, so entry points call it before their own null check.
void RecordEntry(HostState *h, const char *name, int64_t length, int64_t encoding) {
  if (h == nullptr || !h->config.recordEntryCalls) return;
  h->entryCalls.push_back({name, length, encoding});
}

void *ResolveEntry(const char *name) {
  HostState *h = CurrentHost();
  if (name == nullptr) return nullptr;
  auto lock = LockHost(h);
  if (h != nullptr) {
    // Noted before the checks below, so names that are refused show up in the lookups too.
    h->lookups.emplace_back(name);
    if (h->config.hiddenEntryPoints.count(name) != 0) return nullptr;
    if (!h->config.hostVersion && std::string_view(name) == "REALGetRBVersion") return nullptr;
  }
  if (void *f = StringEntry(name)) return f;
  if (void *f = ObjectEntry(name)) return f;
  return RegistrationEntry(name);
}

}  // namespace simhost::detail
