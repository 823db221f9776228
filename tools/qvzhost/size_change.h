// A regular file that changes size while the run reads it gives a warning: the output then
// holds what was read, which is neither the old file nor the new one.
#pragma once

#include <cstdint>

#include "tools/qvzhost/io.h"

namespace qvzhost {

// `read`: the input bytes read; `atEnd`: the input was read to its end.
void WarnIfSizeChanged(const InputFile &input, uint64_t read, bool atEnd);

}  // namespace qvzhost
