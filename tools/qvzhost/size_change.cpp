/*
 * Compares the bytes read with the input's starting size; falling short counts only once the input
 * was read to its end.
 */
#include "tools/qvzhost/size_change.h"

#include <string>

namespace qvzhost {

void WarnIfSizeChanged(const InputFile &input, uint64_t read, bool atEnd) {
  if (!input.size()) return;
  const uint64_t size = *input.size();
  if (read > size || (atEnd && read < size)) {
    Note("warning: " + input.name() + (read > size ? " grew" : " shrank") + " during the run: " +
         std::to_string(read) + " bytes read of " + std::to_string(size) + " at the start");
  }
}

}  // namespace qvzhost
