#include "tools/qvzhost/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/qvzhost/io.h"

namespace qvzhost {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr size_t kDefaultWidth = 80;
constexpr size_t kShortestBar = 10;

// Asked at every redraw, so that a resized window is honoured.
size_t TerminalWidth() {
  winsize size{};
  if (ioctl(OriginalStderr(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char *columns = std::getenv("COLUMNS");
  const long fromEnvironment = columns != nullptr ? std::strtol(columns, nullptr, 10) : 0;
  return fromEnvironment > 0 ? static_cast<size_t>(fromEnvironment) : kDefaultWidth;
}

}  // namespace

std::string ShortSize(double bytes) {
  const char *units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < std::size(units)) bytes /= 1024, ++unit;
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

std::string ShortDuration(double seconds) {
  const long whole = std::isfinite(seconds) ? std::lround(std::max(seconds, 0.0)) : 0;
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

ProgressBar::ProgressBar(ProgressMode mode, std::string label, std::optional<uint64_t> total)
    : visible_(mode == ProgressMode::Always ||
               (mode == ProgressMode::Auto && isatty(OriginalStderr()) == 1)),
      label_(std::move(label)),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {
  if (visible_) Draw(0);  // at once, before the first byte is read
}

ProgressBar::~ProgressBar() { Abandon(); }

void ProgressBar::Update(uint64_t done) {
  if (!visible_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  Draw(done);
}

void ProgressBar::Complete(uint64_t done) {
  if (!visible_) return;
  if (total_) done = *total_;
  Draw(done);
  Abandon();
}

void ProgressBar::Abandon() {
  if (drawn_ && StderrLineOpen()) {
    WriteAll(OriginalStderr(), "\n");
    SetStderrLineOpen(false);
  }
  drawn_ = false;
  visible_ = false;
}

void ProgressBar::Draw(uint64_t done) {
  const size_t width = TerminalWidth();
  // One column stays free: a line that fills the last column wraps on some terminals.
  std::string line = Line(done, width > 1 ? width - 1 : 1);
  WriteAll(OriginalStderr(), "\r" + line);
  drawn_ = true;
  SetStderrLineOpen(true);
}

// "encode  42% [#####.....] 430.0 MiB of 1.0 GiB, 1.1 GiB/s, 0:01 left", with the bar
// taking the room that is left; on a narrow terminal the bar goes first, then the total,
// the rate and the time left, until the line fits.
std::string ProgressBar::Line(uint64_t done, size_t width) const {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0.05 ? static_cast<double>(done) / seconds : 0;
  std::string head = label_;
  const std::string doneText = ShortSize(static_cast<double>(done));
  std::string ofTotal, speed, left;
  double fraction = -1;
  if (rate > 0) speed = ", " + ShortSize(rate) + "/s";
  if (total_ && *total_ > 0) {
    fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(*total_));
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
    head += std::string(" ") + percent;
    ofTotal = " of " + ShortSize(static_cast<double>(*total_));
    if (rate > 0 && done < *total_)
      left = ", " + ShortDuration(static_cast<double>(*total_ - done) / rate) + " left";
  }
  const std::string full = " " + doneText + ofTotal + speed + left;
  if (fraction >= 0 && head.size() + full.size() + kShortestBar + 3 <= width) {
    const size_t barWidth = width - head.size() - full.size() - 3;
    const size_t filled = static_cast<size_t>(fraction * static_cast<double>(barWidth));
    return head + " [" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "]" +
           full;
  }
  const std::string shorter[] = {full, " " + doneText + speed + left, " " + doneText + left,
                                 " " + doneText, ""};
  for (const std::string &tail : shorter) {
    std::string line = head + tail;
    if (line.size() <= width) return line + std::string(width - line.size(), ' ');
  }
  return head.substr(0, width);
}

}  // namespace qvzhost
