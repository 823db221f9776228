/*
 * Makes the benchmarks' inputs: seeded bytes, Base64 text encoded from them, and page-aligned
 * buffers that hold either at a chosen offset. The payload functions work backwards from a wanted
 * text size to the number of bytes to generate. Equal counts and seeds give equal bytes, so runs
 * work on the same data.
 */
#include "bench/bench_data.h"

#include <stdlib.h>
#include <string.h>

#include <random>
#include <stdexcept>

#include "codecs/base64_kernels.h"

namespace bench {

namespace {
constexpr int64_t kPage = 4096;
}

// Uses the largest unit that divides the size evenly, so 65536 gives "64 KiB" but 1536 stays "1536
// B".
std::string SizeLabel(int64_t size) {
  if (size >= 1024 * 1024 && size % (1024 * 1024) == 0)
    return std::to_string(size / (1024 * 1024)) + " MiB";
  if (size >= 1024 && size % 1024 == 0) return std::to_string(size / 1024) + " KiB";
  return std::to_string(size) + " B";
}

Buffer::Buffer(int64_t size, int64_t offset) : size_(size) {
  const size_t total = static_cast<size_t>(offset + size + kPage);
  // aligned_alloc wants a multiple of the alignment: size 100 at offset 1088 totals 5284 with the
  // extra page and is rounded up to 8192.
  block_ = static_cast<unsigned char *>(aligned_alloc(kPage, (total + kPage - 1) / kPage * kPage));
  if (!block_) throw std::bad_alloc();
  memset(block_, 0, total);
  data_ = block_ + offset;
}

Buffer::Buffer(const std::string &bytes, int64_t offset)
    : Buffer(static_cast<int64_t>(bytes.size()), offset) {
  memcpy(data_, bytes.data(), bytes.size());
}

// Frees block_, since data_ may point past the start of the allocation.
Buffer::~Buffer() { free(block_); }

std::string Buffer::str() const {
  return std::string(reinterpret_cast<const char *>(data_), static_cast<size_t>(size_));
}

std::string RandomBytes(int64_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(static_cast<size_t>(count), '\0');
  for (char &b : bytes) b = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::string SevenBitBytes(int64_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(static_cast<size_t>(count), '\0');
  for (char &b : bytes) {
    const uint32_t roll = generator() % 96;
    // Rolls 0 to 94 give space to '~'; 95 gives the line feed.
    b = roll == 95 ? '\n' : static_cast<char>(' ' + roll);
  }
  return bytes;
}

std::string Base64Text(const std::string &bytes, int64_t lineLength, const std::string &lineEnd) {
  const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
  const auto length = static_cast<int64_t>(bytes.size());
  const auto endLength = static_cast<int64_t>(lineEnd.size());
  std::string text(static_cast<size_t>(Base64EncodedLength(length, lineLength, endLength)), '\0');
  Base64EncodeState state;
  const int64_t written = encode64_slice_reference(
      in, reinterpret_cast<unsigned char *>(text.data()), length, lineLength,
      reinterpret_cast<const unsigned char *>(lineEnd.data()), endLength, &state);
  text.resize(static_cast<size_t>(written));
  return text;
}

std::string PayloadForText(int64_t textSize, int64_t lineLength, int64_t lineEndLength) {
  if (lineLength <= 0) return RandomBytes(textSize / 4 * 3);
  const int64_t lines = textSize / (lineLength + lineEndLength);
  if (lines == 0) return RandomBytes(textSize / 4 * 3);
  // Whole lines only: 65536 characters at 76 + 2 hold 840 lines of 57 bytes, so 47880 bytes.
  return RandomBytes(lines * (lineLength / 4 * 3));
}

std::string SevenBitPayloadForText(int64_t textSize) { return SevenBitBytes(textSize / 4 * 3); }

}  // namespace bench
