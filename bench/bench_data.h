// What the benchmarks code: seeded random bytes and the Base64 texts made from them, in
// buffers whose relative placement the benchmark chooses (copies between buffers a multiple
// of 4 KiB apart run several times slower on some CPUs, which would flatter every ratio).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace bench {

// The sizes every case is measured at: input bytes of the operation.
constexpr int64_t kSmall = 100;
constexpr int64_t k64KiB = 64 * 1024;
constexpr int64_t k1MiB = 1024 * 1024;
inline const std::vector<int64_t> &Sizes() {
  static const std::vector<int64_t> sizes{kSmall, k64KiB, k1MiB};
  return sizes;
}
// The kernels are also measured at 4 KiB, for their table of speed and cycles per block.
constexpr int64_t k4KiB = 4 * 1024;
inline const std::vector<int64_t> &KernelTableSizes() {
  static const std::vector<int64_t> sizes{k4KiB, k64KiB, k1MiB};
  return sizes;
}
inline const std::vector<int64_t> &KernelSizes() {
  static const std::vector<int64_t> sizes{kSmall, k4KiB, k64KiB, k1MiB};
  return sizes;
}
std::string SizeLabel(int64_t size);  // "100 B", "64 KiB", "1 MiB"

// A buffer of `size` bytes that starts `offset` bytes past a 4 KiB boundary and owns that
// memory; nothing is placed after its end, so a read past it lands in unrelated heap.
class Buffer {
 public:
  Buffer(int64_t size, int64_t offset);
  Buffer(const std::string &bytes, int64_t offset);
  ~Buffer();
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  unsigned char *data() const { return data_; }
  int64_t size() const { return size_; }
  std::string str() const;

 private:
  unsigned char *block_;
  unsigned char *data_;
  int64_t size_;
};

// Offsets past a 4 KiB boundary for inputs and outputs: far enough apart that no step of a
// run stores where a load of the same step reads.
constexpr int64_t kInputOffset = 0;
constexpr int64_t kOutputOffset = 1088;

std::string RandomBytes(int64_t count, uint32_t seed = 0x5eed);
// Seeded text: printable ASCII with a line feed now and then, every byte below 0x80.
std::string SevenBitBytes(int64_t count, uint32_t seed = 0x7e47);

// Base64 text by the system's format: one line, or lines of `lineLength` characters each
// followed by `lineEnd`, the last line too when it is full.
std::string Base64Text(const std::string &bytes, int64_t lineLength = 0,
                       const std::string &lineEnd = "");

// Bytes whose text of the given layout is about `textSize` characters: whole groups, and whole
// lines when wrapped, so that decoders that insist on complete groups (the peers) take it.
std::string PayloadForText(int64_t textSize, int64_t lineLength = 0, int64_t lineEndLength = 0);
// The same for one line of text of 7-bit bytes.
std::string SevenBitPayloadForText(int64_t textSize);

}  // namespace bench
