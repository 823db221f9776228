// The one way the plug-in makes new host strings. The result carries one hold owned by the
// caller, or is nil.
#pragma once

#include "interface/REALplugin.h"

REALstring REALBuildUnicodeString(const void *bytes, long long count, unsigned int encoding);
REALstring REALBuildUnicodeStringUTF16(const void *units, long long byteLength);

// True when every byte is below 0x80 (or there is none).
bool IsSevenBit(const unsigned char *bytes, int64_t count);
