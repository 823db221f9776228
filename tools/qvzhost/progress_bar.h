// The progress bar of a --progress run, drawn on the original standard error from the
// fractions that the Working event reports.
#pragma once

#include <string>

#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {

struct ProgressBar {
  bool visible = false;
  std::string label;  // the command, shown before the bar
  int shownPercent = -1;
};

// Visible with --progress=always, or with --progress when standard error is a terminal.
ProgressBar StartProgressBar(ProgressMode mode, const std::string &label);
void DrawProgress(ProgressBar &bar, double fraction);
// Completes the bar at 100% or leaves it where the run was cancelled, and ends its line.
void EndProgress(ProgressBar &bar, bool completed);

}  // namespace qvzhost
