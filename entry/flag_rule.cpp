// The flag rule: normalises a record's flags word for the host version at hand.
#include "entry/checker.h"
#include "entry/flag_bits.h"
#include "process_state/globals.h"

namespace {

// Rewrites flags words in place, one record at a time, using the host version read at load.
// Applying it twice changes nothing more, which matters because the module's method copies pass
// through it again.
constexpr double kOldStyleHostsBefore = 2020.02;
constexpr double kPublicBitHostsFrom = 2010.029;

template <class Record>
void FixFlagsOf(Record *records, int64_t count) {
  if (records == nullptr) return;
  for (int64_t i = 0; i < count; ++i) {
    records[i].flags = FixFlagsWord(records[i].flags, rbversion_rbversion);
  }
}
}  // namespace

uint32_t FixFlagsWord(uint32_t flags, double hostVersion) {
  // On a 2019 host 0x308 becomes 0x4.
  if (hostVersion < kOldStyleHostsBefore && (flags & kFlagsOldStyleMask) == kFlagsOldStyleValue) {
    flags = (flags & ~kFlagsOldStyleCleared) | kFlagPublic;
  }
  if (flags & kFlagLegacyPublic) {
    flags &= ~kFlagLegacyPublic;
    // Before 2010.029 the legacy bit is dropped without a replacement.
    if (hostVersion >= kPublicBitHostsFrom) flags |= kFlagPublic;
  }
  return flags;
}

void FixFlags(REALmethodDefinition *methods, int64_t count) { FixFlagsOf(methods, count); }
void FixFlags(REALproperty *properties, int64_t count) { FixFlagsOf(properties, count); }
