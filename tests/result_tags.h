// The encoding tags a script sees on the plug-in's string results, typed as
// simhost::Value::encoding is so that they compare without casts.
#pragma once

#include <stdint.h>

#include "interface/REALplugin.h"

namespace result_tags {

constexpr uint32_t kASCII = kREALEncodingASCII;
constexpr uint32_t kNoEncoding = kREALEncodingNone;

}  // namespace result_tags
