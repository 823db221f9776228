// A --progress run: the work goes through a Base64QVZ instance, whose Working events draw
// the bar and carry a Ctrl-C back to the plug-in as a cancel.
#pragma once

#include <string>
#include <vector>

#include "simhost/simhost.h"
#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {

// Calls `method` of a new instance with `args` and answers the result's bytes. Fails with
// exit code 130 when the run was interrupted, whether or not the plug-in saw the cancel.
std::string RunThroughInstance(simhost::Host &host, const Options &options,
                               const std::string &method, std::vector<simhost::Value> args);

}  // namespace qvzhost
