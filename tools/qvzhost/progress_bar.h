// The progress bar of a --progress run, drawn on the original standard error: the share
// done, bytes done, rate and time left, fitted to the terminal's width as it is at each
// redraw, at most about ten times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/qvzhost/qvzhost.h"

namespace qvzhost {

class ProgressBar {
 public:
  // Visible with --progress=always, or with --progress when standard error is a terminal.
  // `total`: the input's size when it is known.
  ProgressBar(ProgressMode mode, std::string label, std::optional<uint64_t> total);
  ~ProgressBar();

  bool visible() const { return visible_; }
  // `done` input bytes are handled; redraws when the last redraw is old enough.
  void Update(uint64_t done);
  // The run completed after reading `done` bytes: the bar shows them as the whole, with the
  // time the run took, and its line ends.
  void Complete(uint64_t done);
  // Standard output is about to get bytes; when it shares the terminal, the bar's line ends
  // first, so that neither overwrites the other.
  void BeforeOutput();
  // Standard output got bytes ending with `last`; the next redraw starts on a line of its own.
  void AfterOutput(char last);
  // The run stopped early: the line ends where the bar stood.
  void Abandon();

 private:
  void Draw(uint64_t done);
  static void DrawWhatWaits();
  std::string Line(uint64_t done, size_t width) const;
  std::string Tail(uint64_t done, double seconds, double rate, int level) const;

  bool visible_;
  std::string label_;
  std::optional<uint64_t> total_;
  std::chrono::steady_clock::time_point start_, lastDraw_;
  bool drawn_ = false;
  bool final_ = false;           // the last redraw: elapsed time instead of time left
  bool sharesTerminal_ = false;  // standard output is a terminal too
  bool outputMidLine_ = false;   // output left the cursor inside a line
  bool outputSinceDraw_ = false;
  // The last Update that came too soon after a redraw, drawn once the input waits.
  bool pending_ = false;
  uint64_t pendingDone_ = 0;
};

// Writes `bytes` to standard output beside the bar (BeforeOutput, AfterOutput).
void WriteStdoutBeside(ProgressBar &bar, const std::string &bytes);

// Human-readable sizes and durations, for the bar.
std::string ShortSize(double bytes);
std::string ShortDuration(double seconds);

}  // namespace qvzhost
