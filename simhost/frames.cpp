// Call frames: the hold accounting that runs after every call into the plug-in, and the
// failures a call leaves for its caller.
#include <set>
#include <string>

#include "simhost/capture.h"
#include "simhost/internal.h"

namespace simhost::detail {

// Opens the frame of one call on the calling thread and makes `h` the current host. The earlier
// explicit current host is saved first, so that EndFrame can put it back.
Frame *BeginFrame(HostState *h) {
  auto frame = std::make_unique<Frame>();
  frame->savedCurrent = ExplicitCurrentHost();
  SetCurrentHost(h);
  // Standard error is one for the process: threads that ran side by side would read each
  // other's lines. The load runs alone.
  frame->logStart = h->config.threadSafe && h->loaded ? -1 : BeginCapture();
  auto &stack = h->frames[std::this_thread::get_id()];
  stack.push_back(std::move(frame));
  // Taken after the push, so the outermost frame of a thread has depth 1; CheckFrame compares
  // string data against it.
  stack.back()->depth = stack.size();
  return stack.back().get();
}

// Moves the plug-in's hold on a returned string to the host. With two holds the breach is recorded
// and one still passes; with none, nothing passes and the host gains no hold.
void PassReturned(HostState *h, StringRecord *returned, const char *where) {
  if (returned == nullptr) return;
  if (returned->dead) {
    RecordBreach(h, returned, "returned after its last hold went");
    return;
  }
  if (returned->pluginHolds != 1) {
    RecordBreach(h, returned,
                 "returned with " + std::to_string(returned->pluginHolds) +
                     " holds of the plug-in (exactly one passes to the host)");
  }
  if (returned->pluginHolds >= 1) PassPluginHold(returned, HoldEventKind::PassToHost, where);
}

// Must run after PassReturned: a returned string whose hold has not yet moved to the host would
// count as left behind.
void CheckFrame(HostState *h, Frame *f) {
  for (const auto &[rec, before] : f->watched) {
    if (rec->pluginHolds != before)
      f->breaches.push_back({rec, "an argument's holds of the plug-in went from " +
                                      std::to_string(before) + " to " +
                                      std::to_string(rec->pluginHolds) + " over the call"});
  }
  for (Handle *rec : f->created) {
    if (rec->pluginHolds > 0)
      f->breaches.push_back({rec, "made during the call and left with " +
                                      std::to_string(rec->pluginHolds) + " holds of the plug-in"});
  }
  // Without "PluginDisposeStringData" the plug-in has no way to give the data back.
  for (auto &[data, issue] : h->stringData) {
    // Data issued at a lower depth belongs to an outer call, which may still dispose of it. Depths
    // count per thread, hence the thread test below, and `reported` keeps an enclosing frame from
    // naming the same data again.
    if (!h->disposesStringData || issue.reported || issue.depth < f->depth) continue;
    if (issue.thread != std::this_thread::get_id()) continue;
    issue.reported = true;
    f->breaches.push_back({nullptr, "string data #" + std::to_string(issue.serial) +
                                        " from PluginGetStringData was never disposed"});
  }
  // Breaches recorded while no frame was open surface in the next frame checked.
  for (Breach &b : h->strayBreaches) f->breaches.push_back(std::move(b));
  h->strayBreaches.clear();
}

// Must run on the thread that began the frame. The frame passes to the caller, so its failures can
// be thrown after the capture and the current host are restored.
std::unique_ptr<Frame> EndFrame(HostState *h, std::vector<std::string> *log) {
  auto stack = h->frames.find(std::this_thread::get_id());
  std::unique_ptr<Frame> f = std::move(stack->second.back());
  stack->second.pop_back();
  if (stack->second.empty()) h->frames.erase(stack);
  // A frame that began no capture has -1 here, for which EndCapture yields no lines and leaves its
  // nesting count alone.
  std::vector<std::string> lines = EndCapture(f->logStart);
  if (log != nullptr) *log = std::move(lines);
  SetCurrentHost(f->savedCurrent);
  return f;
}

// An exception kept from a handler takes precedence; breaches are reported only without one.
void ThrowFrameFailures(Frame *f) {
  if (f->handlerError) std::rethrow_exception(f->handlerError);
  if (f->breaches.empty()) return;
  std::string message = "hold rules broken:";
  std::set<const Handle *> described;
  for (const Breach &b : f->breaches) {
    message += "\n  - " + b.what;
    if (b.handle == nullptr) continue;
    if (!described.insert(b.handle).second) {
      message += " (handle described above)";
      continue;
    }
    message += "\n    " + Describe(b.handle);
  }
  throw HoldBreach(message);
}

}  // namespace simhost::detail
