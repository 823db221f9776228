// Shared pieces of the kernel fuzz targets: exact-size heap copies (so that AddressSanitizer
// sees any access past a buffer), a reader that takes arguments from the front of the fuzz
// input, and the check that aborts on a difference.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

namespace kfuzz {

[[noreturn]] inline void Fail(const char *kernel, const char *what) {
  fprintf(stderr, "kernel fuzz check failed: %s: %s\n", kernel, what);
  abort();
}

inline void Check(bool ok, const char *kernel, const char *what) {
  if (!ok) Fail(kernel, what);
}

// A heap block of exactly `size` bytes (one when `size` is 0, never read then).
inline std::unique_ptr<unsigned char[]> Block(size_t size) {
  return std::make_unique<unsigned char[]>(size ? size : 1);
}

inline std::unique_ptr<unsigned char[]> Copy(const uint8_t *bytes, size_t size) {
  auto block = Block(size);
  if (size) memcpy(block.get(), bytes, size);
  return block;
}

// Takes bytes from the front of the input; runs dry into zeros.
struct Reader {
  const uint8_t *data;
  size_t size;
};

inline uint8_t TakeByte(Reader *r) {
  if (r->size == 0) return 0;
  --r->size;
  return *r->data++;
}

inline size_t TakeBytes(Reader *r, size_t want, const uint8_t **bytes) {
  const size_t n = want < r->size ? want : r->size;
  *bytes = r->data;
  r->data += n;
  r->size -= n;
  return n;
}

}  // namespace kfuzz
