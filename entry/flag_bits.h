// Bits of the flags words in the definition tables. What they mean is the host's; the names
// say what this plug-in does with them. The tables, the flag rule and the member scope default
// all speak of them by these names.
#pragma once

#include <stdint.h>

// On every record of the tables; the flag rule sets it in place of the legacy bit.
constexpr uint32_t kFlagPublic = 0x4;
// The older spelling of kFlagPublic, which the flag rule clears.
constexpr uint32_t kFlagLegacyPublic = 0x40000;
// Set on both properties of the tables.
constexpr uint32_t kFlagOfProperties = 0x2;

// A group of four scope bits (0x10, 0x20, 0x40, 0x80): a module member that has none of them
// gets kFlagDefaultScope from the member scope default.
constexpr uint32_t kFlagsScopeGroup = 0xF0;
constexpr uint32_t kFlagDefaultScope = 0x40;
// Added to the module's copies of the global methods.
constexpr uint32_t kFlagModuleMember = 0x10;
// The scope of the hidden shared property `Debugging`.
constexpr uint32_t kFlagScopeOfDebugging = 0x20;

// The old-style words: when (flags & mask) == value on a host before 2020.02, the flag rule
// clears `cleared` and sets kFlagPublic.
constexpr uint32_t kFlagsOldStyleMask = 0x708;
constexpr uint32_t kFlagsOldStyleValue = 0x308;
constexpr uint32_t kFlagsOldStyleCleared = 0x30C;
