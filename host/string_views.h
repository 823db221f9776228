// Views of a host string for the length of one registered call. Both hold their string
// while they live and release everything in their destructors. Neither is ever copied.
#pragma once

#include "interface/REALplugin.h"

// The empty texts of the views: four zero code units each, shared and read-only.
extern const unsigned char EmptyBuffer[4];
extern const uint16_t EmptyBufferUInt16[4];
extern const uint32_t EmptyBufferUInt32[4];

// The string's bytes exactly as the host stores them, borrowed.
class rbData {
 public:
  explicit rbData(REALstring s);
  ~rbData();
  rbData(const rbData &) = delete;
  rbData &operator=(const rbData &) = delete;

  const unsigned char *data = nullptr;  // nil when there are no bytes
  int64_t length = 0;

 private:
  REALstring source = nullptr;
};

// The string's text as zero-terminated UTF-8, worked out once and only when asked for.
class rbText {
 public:
  explicit rbText(REALstring s);
  ~rbText();
  rbText(const rbText &) = delete;
  rbText &operator=(const rbText &) = delete;

  // Never nil; the bytes are followed by a zero byte.
  const char *UTF8(int64_t *length);

 private:
  static constexpr int kSlotCount = 7;
  static constexpr int kUTF8Slot = 3;
  struct Slot {
    int64_t length;         // in code units; -1 while not worked out
    const void *pointer;    // followed by at least one zero unit
    void *ownedCopy;        // allocated by the view, or nil
    REALstringData record;  // filled by "PluginGetStringData"
    bool recordToRelease;
  };
  void Reset();
  void TakeShortcut();
  void AdoptMacRomanCopy();

  REALstring source = nullptr;
  Slot slots[kSlotCount];
  bool shortcutTaken = false;
};
