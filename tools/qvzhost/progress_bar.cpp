#include "tools/qvzhost/progress_bar.h"

#include <unistd.h>

#include <algorithm>

#include "tools/qvzhost/io.h"

namespace qvzhost {
namespace {

constexpr int kBarWidth = 40;

void Draw(ProgressBar &bar, int percent) {
  if (!bar.visible || percent == bar.shownPercent) return;
  bar.shownPercent = percent;
  const int filled = percent * kBarWidth / 100;
  std::string line = "\r" + bar.label + " [" + std::string(filled, '#') +
                     std::string(kBarWidth - filled, '.') + "] ";
  const std::string number = std::to_string(percent);
  line += std::string(3 - std::min<size_t>(3, number.size()), ' ') + number + "%";
  WriteAll(OriginalStderr(), line);
}

}  // namespace

ProgressBar StartProgressBar(ProgressMode mode, const std::string &label) {
  ProgressBar bar;
  bar.label = label;
  bar.visible =
      mode == ProgressMode::Always || (mode == ProgressMode::Auto && isatty(OriginalStderr()) == 1);
  return bar;
}

void DrawProgress(ProgressBar &bar, double fraction) {
  // Working never reports 1; the bar shows 100% only once Finished says the work is done.
  const double clamped = fraction >= 0 ? std::min(fraction, 0.99) : 0.0;  // NaN shows as 0
  Draw(bar, static_cast<int>(clamped * 100));
}

void EndProgress(ProgressBar &bar, bool completed) {
  if (!bar.visible) return;
  if (completed) Draw(bar, 100);
  if (bar.shownPercent >= 0) WriteAll(OriginalStderr(), "\n");
}

}  // namespace qvzhost
