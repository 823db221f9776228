// How the plug-in makes new host strings (but for an exception's message, which the exception
// bridge builds itself). The result carries one hold owned by the caller, or is nil.
#pragma once

#include "interface/REALplugin.h"

REALstring REALBuildUnicodeString(const void *bytes, long long count, unsigned int encoding);
REALstring REALBuildUnicodeStringUTF16(const void *units, long long byteLength);

// The string REALBuildUnicodeString makes of bytes with no encoding (tagged ASCII when they
// are 7-bit, else none), for a coder that learnt whether they are 7-bit as it wrote them: no
// byte is read again to choose the tag.
REALstring BuildBytesOfKnownWidth(const void *bytes, long long count, bool sevenBit);

// True when every byte is below 0x80 (or there is none).
bool IsSevenBit(const unsigned char *bytes, int64_t count);
