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
constexpr size_t kLongestShortBar = 10;  // a bar below this shrinks only as the line must
constexpr size_t kShortestBar = 3;

ProgressBar *gWaitingBar = nullptr;  // the visible bar, redrawn while the input waits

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
      lastDraw_(start_),
      sharesTerminal_(isatty(STDOUT_FILENO) == 1) {
  if (!visible_) return;
  Draw(0);  // at once, before the first byte is read
  gWaitingBar = this;
  SetWhileInputWaits(&ProgressBar::DrawWhatWaits);
}

// A slow producer: the bytes done before the wait are shown while it lasts.
void ProgressBar::DrawWhatWaits() {
  ProgressBar *bar = gWaitingBar;
  if (bar == nullptr || !bar->visible_ || !bar->pending_) return;
  if (std::chrono::steady_clock::now() - bar->lastDraw_ < kRedrawEvery) return;
  bar->lastDraw_ = std::chrono::steady_clock::now();
  bar->Draw(bar->pendingDone_);
}

ProgressBar::~ProgressBar() { Abandon(); }

void ProgressBar::Update(uint64_t done) {
  if (!visible_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - lastDraw_ < kRedrawEvery) {
    pending_ = true;
    pendingDone_ = done;
    return;
  }
  lastDraw_ = now;
  Draw(done);
}

void ProgressBar::Complete(uint64_t done) {
  if (!visible_) return;
  total_ = done;  // what was read, whatever the size said at the start
  final_ = true;
  Draw(done);
  Abandon();
}

void WriteStdoutBeside(ProgressBar &bar, const std::string &bytes) {
  if (bytes.empty()) return;
  bar.BeforeOutput();
  WriteStdout(bytes);
  bar.AfterOutput(bytes.back());
}

void ProgressBar::BeforeOutput() {
  if (!visible_ || !sharesTerminal_ || !drawn_ || !StderrLineOpen()) return;
  WriteAll(OriginalStderr(), "\n");
  SetStderrLineOpen(false);
}

void ProgressBar::AfterOutput(char last) {
  if (!visible_ || !sharesTerminal_) return;
  outputSinceDraw_ = true;
  outputMidLine_ = last != '\n';
}

void ProgressBar::Abandon() {
  if (drawn_ && StderrLineOpen()) {
    WriteAll(OriginalStderr(), "\n");
    SetStderrLineOpen(false);
  }
  drawn_ = false;
  visible_ = false;
  if (gWaitingBar == this) {
    gWaitingBar = nullptr;
    SetWhileInputWaits(nullptr);
  }
}

void ProgressBar::Draw(uint64_t done) {
  const size_t width = TerminalWidth();
  // One column stays free: a line that fills the last column wraps on some terminals.
  std::string line = Line(done, width > 1 ? width - 1 : 1);
  // After output on the same terminal the bar takes a line of its own below it.
  const char *start = outputSinceDraw_ ? (outputMidLine_ ? "\n" : "") : "\r";
  outputSinceDraw_ = false;
  WriteAll(OriginalStderr(), start + line);
  drawn_ = true;
  pending_ = false;
  SetStderrLineOpen(true);
}

// "encode  42% [#####.....] 430.0 MiB of 1.0 GiB, 1.1 GiB/s, 0:01 left" while the run goes,
// "encode 100% [##########] 1.0 GiB in 0:01, 1.1 GiB/s" at the end. The bar takes the room
// that is left; on a narrow terminal it shrinks first to ten characters, then the total,
// the rate and the time go, then the bar shrinks to three characters, and only then it
// goes too.
std::string ProgressBar::Line(uint64_t done, size_t width) const {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0.05 ? static_cast<double>(done) / seconds : 0;
  std::string head = label_;
  double fraction = -1;
  if (total_ && *total_ > 0) {
    fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(*total_));
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
    head += std::string(" ") + percent;
  }
  auto withBar = [&](const std::string &tail, size_t shortest) -> std::string {
    if (fraction < 0 || head.size() + tail.size() + 3 + shortest > width) return "";
    const size_t barWidth = width - head.size() - tail.size() - 3;
    const size_t filled = static_cast<size_t>(fraction * static_cast<double>(barWidth));
    return head + " [" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "]" +
           tail;
  };
  constexpr int kLevels = 4;
  for (int level = 0; level < kLevels; ++level) {
    const std::string line = withBar(Tail(done, seconds, rate, level), kLongestShortBar);
    if (!line.empty()) return line;
  }
  for (int level = 0; level < kLevels; ++level) {
    const std::string line = withBar(Tail(done, seconds, rate, level), kShortestBar);
    if (!line.empty()) return line;
  }
  for (int level = 0; level <= kLevels; ++level) {
    const std::string line = head + (level < kLevels ? Tail(done, seconds, rate, level) : "");
    if (line.size() <= width) return line + std::string(width - line.size(), ' ');
  }
  return head.substr(0, width);
}

// What follows the bar, shorter at each level: 0 everything, 1 without the total, 2 without
// the rate, 3 the bytes alone.
std::string ProgressBar::Tail(uint64_t done, double seconds, double rate, int level) const {
  std::string tail = " " + ShortSize(static_cast<double>(done));
  const bool sized = total_ && *total_ > 0;
  if (final_ && level < 3) tail += " in " + ShortDuration(seconds);
  if (!final_ && sized && level < 1) tail += " of " + ShortSize(static_cast<double>(*total_));
  if (rate > 0 && level < 2) tail += ", " + ShortSize(rate) + "/s";
  if (!final_ && sized && rate > 0 && done < *total_ && level < 3) {
    tail += ", " + ShortDuration(static_cast<double>(*total_ - done) / rate) + " left";
  }
  return tail;
}

}  // namespace qvzhost
