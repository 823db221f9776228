// Buffers of the Base64 string functions, and the host strings built from them. Buffers are
// sized with checked arithmetic, zero-filled and allocated once, in full, before coding; every
// one is released with free().
#pragma once

#include <stdint.h>

#include "host/string_views.h"
#include "interface/REALplugin.h"

// A zero-filled buffer of `size` bytes (at least one), or nil when the size is negative or the
// memory cannot be had.
unsigned char *AllocateZeroed(int64_t size);

// A pass over text just written, in place.
using TextPass = void (*)(unsigned char *text, int64_t count);

// Encodes `input` into a new buffer that holds the whole text, and stores that buffer in *out
// (nil when the text's size does not fit or the allocation fails). Returns the bytes written,
// 0 without a buffer.
// With `afterEachSlice`, the input is encoded a slice at a time and the pass runs over each
// slice's text, break strings included, while that text is still in the cache.
int64_t EncodeIntoNewBuffer(const rbData &input, int64_t breakposition, const rbData &lineBreak,
                            unsigned char **out, TextPass afterEachSlice = nullptr);

// A zero-filled buffer for decoding `length` characters: length + 20 bytes, or nil when that
// size is not positive, does not fit or cannot be had.
unsigned char *AllocateDecodeBuffer(int64_t length);

// The result of a codec: a new host string of the bytes, built without an encoding (so 7-bit
// results are tagged ASCII), or nil when there are none.
REALstring BuildCodecResult(const unsigned char *bytes, int64_t count);
