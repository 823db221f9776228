// The flag rule: normalises a record's flags word for the host version at hand.
#include "frame/checker.h"
#include "frame/globals.h"

namespace {
constexpr uint32_t kOldStyleMask = 0x708;
constexpr uint32_t kOldStyleValue = 0x308;
constexpr uint32_t kOldStyleBits = 0x30C;
constexpr uint32_t kPublicBit = 0x4;
constexpr uint32_t kLegacyPublicBit = 0x40000;

constexpr double kOldStyleHostsBefore = 2020.02;
constexpr double kPublicBitHostsFrom = 2010.029;

template <class Record>
void FixFlagsOf(Record *records, int64_t count) {
  // The count of a null array is never used.
  if (records == nullptr) return;
  for (int64_t i = 0; i < count; ++i) {
    records[i].flags = FixFlagsWord(records[i].flags, rbversion_rbversion);
  }
}
}  // namespace

// Running the rule again for the same host version changes nothing, since each step clears the
// bits that trigger it.
uint32_t FixFlagsWord(uint32_t flags, double hostVersion) {
  // Bit 0x400 must be clear for a match: 0x308 becomes 0x4, while 0x708 stays as it is.
  if (hostVersion < kOldStyleHostsBefore && (flags & kOldStyleMask) == kOldStyleValue) {
    flags = (flags & ~kOldStyleBits) | kPublicBit;
  }
  if (flags & kLegacyPublicBit) {
    // Cleared for every host, but replaced only from 2010.029 on: 0x40000 gives 0x4 at 2012 and 0
    // at 2010.0.
    flags &= ~kLegacyPublicBit;
    if (hostVersion >= kPublicBitHostsFrom) flags |= kPublicBit;
  }
  return flags;
}

void FixFlags(REALmethodDefinition *methods, int64_t count) { FixFlagsOf(methods, count); }
void FixFlags(REALproperty *properties, int64_t count) { FixFlagsOf(properties, count); }
