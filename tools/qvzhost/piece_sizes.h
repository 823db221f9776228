// How much input each piece takes. Normal runs use fixed sizes that keep the whole run in a
// few megabytes; the tests set QVZHOST_TEST_PIECE_BYTES=N so that the pieces take 1, 2, ...
// N bytes in turn (rounded by each command's cut rule), which crosses every kind of
// boundary on small inputs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace qvzhost {

inline constexpr const char *kTestPieceVariable = "QVZHOST_TEST_PIECE_BYTES";

class PieceSizes {
 public:
  explicit PieceSizes(uint64_t normal) : normal_(normal) {
    const char *text = std::getenv(kTestPieceVariable);
    if (text == nullptr || *text == '\0') return;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end == '\0' && value > 0 && value <= normal) testLimit_ = value;
  }

  // The largest piece this run may ask for.
  uint64_t largest() const { return testLimit_ ? testLimit_ : normal_; }
  uint64_t Next() { return testLimit_ ? 1 + turn_++ % testLimit_ : normal_; }

 private:
  uint64_t normal_;
  uint64_t testLimit_ = 0;
  uint64_t turn_ = 0;
};

}  // namespace qvzhost
