// The Base64 entry points every caller codes through: whole buffers and resumable slices, in
// either alphabet. Pure functions over caller buffers; the active kernel does the coding.
#pragma once

#include <stdint.h>

#include "codecs/base64_format.h"

int64_t encode64(const unsigned char *in, unsigned char *out, int64_t length, int64_t breakposition,
                 const unsigned char *breakString, int64_t breakLength);
// The decoders return the bytes written; with `highBit` given, they also say there whether
// any of them is 0x80 or above.
int64_t decode64(const unsigned char *in, unsigned char *out, int64_t length,
                 bool *highBit = nullptr);

// The same with the URL-safe alphabet; the decoder takes both alphabets. Line breaking and
// padding are those of the standard functions.
int64_t encode64url(const unsigned char *in, unsigned char *out, int64_t length,
                    int64_t breakposition, const unsigned char *breakString, int64_t breakLength);
int64_t decode64url(const unsigned char *in, unsigned char *out, int64_t length,
                    bool *highBit = nullptr);

// Resumable forms, for callers that code in slices (the class methods), with the state and
// cursor of base64_format.h.
int64_t encode64_slice(const unsigned char *in, unsigned char *out, int64_t length,
                       int64_t breakposition, const unsigned char *breakString, int64_t breakLength,
                       Base64EncodeState *state);

// Decodes the groups that start before `limit`, then returns with the cursor at the start of
// the next group (at or beyond `limit`) or ended.
void decode64_until(const unsigned char *in, unsigned char *out, int64_t length, int64_t limit,
                    Base64DecodeCursor *cursor);
