// A --progress run: every piece goes through the methods of one Base64QVZ instance, whose
// Working events move the bar over the whole input and carry a Ctrl-C back to the plug-in
// as a cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "simhost/simhost.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {

class InstanceRun {
 public:
  // `onProgress` receives the fraction of the current piece that the plug-in reported.
  InstanceRun(simhost::Host &host, const Options &options, std::function<void(double)> onProgress);
  ~InstanceRun();

  // Calls `method` with `args` and answers the call; fails with exit code 130 when the
  // run was interrupted, whether or not the plug-in saw the cancel.
  simhost::CallResult Call(const std::string &method, std::vector<simhost::Value> args);

 private:
  struct Events {
    uint64_t workingCalls = 0;
    uint64_t yields = 0;
    bool cancelled = false;
  };

  simhost::Host &host_;
  const Options &options_;
  REALobject instance_ = nullptr;
  Events events_;
};

}  // namespace qvzhost
