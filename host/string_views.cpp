// Views of host strings as bytes. Both hold their string for their whole life, so every
// pointer borrowed from the host stays valid until the destructor drops the hold.
#include "host/string_views.h"

#include <stdlib.h>
#include <string.h>

#include "host/entry_points.h"
#include "host/string_builder.h"

const unsigned char EmptyBuffer[4] = {};
const uint16_t EmptyBufferUInt16[4] = {};
const uint32_t EmptyBufferUInt32[4] = {};

namespace {

// Slots 0 to 4 are byte-wide: Mac Roman, ISO Latin-1, Windows Latin-1, UTF-8 and ASCII.
constexpr int kFirstByteSlot = 0;
constexpr int kLastByteSlot = 4;
constexpr int kUTF16Slot = 5;
constexpr int kUTF32Slot = 6;

// Room for four zero bytes after an owned copy.
constexpr int64_t kCopyPadding = 4;

struct StringContents {
  const unsigned char *bytes;
  int64_t length;
};

// Length first, then the pointer. The host's length is never trusted below zero, and a nil
// pointer counts as no bytes.
StringContents REALGetStringContents(REALstring s) {
  int64_t length = REALLenB(s);
  const char *bytes = REALStringGetCString(s);
  if (!bytes || length < 0) length = 0;
  return {reinterpret_cast<const unsigned char *>(bytes), length};
}

const void *EmptyTextFor(int slot) {
  if (slot == kUTF16Slot) return EmptyBufferUInt16;
  if (slot == kUTF32Slot) return EmptyBufferUInt32;
  return EmptyBuffer;
}

bool IsByteWideSingleByteOrUTF8(uint32_t encoding) {
  switch (encoding) {
    case kREALEncodingMacRoman:
    case kREALEncodingISOLatin1:
    case kREALEncodingWindowsLatin1:
    case kREALEncodingASCII:
    case kREALEncodingUTF8:
      return true;
    default:
      return false;
  }
}

// The host promises a zero byte only after a string's own bytes; any other data may end
// exactly at its length, so it is never read past. Data that starts at the string's own
// bytes and stays within them can be checked for a zero byte after it without risk.
bool EndsInHostTerminator(REALstring source, const unsigned char *data, int64_t length) {
  StringContents own = REALGetStringContents(source);
  if (!own.bytes || data != own.bytes || length > own.length) return false;
  return data[length] == 0;
}

// A zero-filled copy with four zero bytes after the text, or nil.
void *ZeroTerminatedCopy(const unsigned char *data, int64_t length) {
  if (length > INT64_MAX - kCopyPadding) return nullptr;
  void *copy = calloc(static_cast<size_t>(length + kCopyPadding), 1);
  if (copy && length > 0) memcpy(copy, data, static_cast<size_t>(length));
  return copy;
}

}  // namespace

rbData::rbData(REALstring s) {
  if (!s) return;
  REALLockString(s);
  source = s;
  StringContents contents = REALGetStringContents(s);
  data = contents.bytes;
  length = contents.length;
}

rbData::~rbData() {
  if (source) REALUnlockString(source);
  source = nullptr;
  data = nullptr;
  length = 0;
}

rbText::rbText(REALstring s) {
  Reset();
  if (!s) return;
  REALLockString(s);
  source = s;
  for (Slot &slot : slots) slot.length = -1;

  // A missing "REALGetStringEncoding" yields 0, which is read like Mac Roman.
  uint32_t encoding = REALGetStringEncoding(s);
  if (IsByteWideSingleByteOrUTF8(encoding)) {
    StringContents contents = REALGetStringContents(s);
    if (IsSevenBit(contents.bytes, contents.length)) TakeShortcut();
  } else if (encoding == kREALEncodingNone) {
    AdoptMacRomanCopy();
  }
}

// Bytes without an encoding are read as Mac Roman, the host's own default: unless they are
// seven-bit, the view works on a Mac Roman copy of them from now on.
void rbText::AdoptMacRomanCopy() {
  rbData bytes(source);
  if (IsSevenBit(bytes.data, bytes.length)) {
    TakeShortcut();
    return;
  }
  REALstring copy = REALBuildUnicodeString(bytes.data, bytes.length, kREALEncodingMacRoman);
  REALUnlockString(source);
  source = copy;  // the view owns the copy's creation hold; nil leaves it without a source
}

// Seven-bit text reads the same in every byte-wide encoding, so the host's own bytes serve
// all of them.
void rbText::TakeShortcut() {
  if (shortcutTaken || !source) return;
  shortcutTaken = true;
  StringContents contents = REALGetStringContents(source);
  for (int i = kFirstByteSlot; i <= kLastByteSlot; ++i) {
    slots[i].length = contents.bytes ? contents.length : 0;
    slots[i].pointer = contents.bytes ? static_cast<const void *>(contents.bytes) : EmptyBuffer;
  }
}

const char *rbText::UTF8(int64_t *length) {
  Slot &slot = slots[kUTF8Slot];
  if (slot.length < 0) {
    slot.length = 0;
    slot.pointer = EmptyBuffer;
    if (source && REALGetStringData(source, kREALEncodingUTF8, &slot.record)) {
      slot.recordToRelease = true;
      const auto *data = static_cast<const unsigned char *>(slot.record.data);
      int64_t dataLength = data && slot.record.length > 0 ? slot.record.length : 0;
      if (data && EndsInHostTerminator(source, data, dataLength)) {
        slot.pointer = data;
        slot.length = dataLength;
      } else if (data && (slot.ownedCopy = ZeroTerminatedCopy(data, dataLength))) {
        slot.pointer = slot.ownedCopy;
        slot.length = dataLength;
      }
    }
  }
  if (length) *length = slot.length;
  return static_cast<const char *>(slot.pointer);
}

// Reset, at the end, clears the release marks and the copy pointers.
rbText::~rbText() {
  if (source) REALUnlockString(source);
  for (Slot &slot : slots) {
    if (slot.recordToRelease) REALDisposeStringData(&slot.record);
    free(slot.ownedCopy);
  }
  Reset();
}

void rbText::Reset() {
  source = nullptr;
  shortcutTaken = false;
  for (int i = 0; i < kSlotCount; ++i) {
    slots[i].length = 0;
    slots[i].pointer = EmptyTextFor(i);
    slots[i].ownedCopy = nullptr;
    slots[i].record = {};
    slots[i].recordToRelease = false;
  }
}
