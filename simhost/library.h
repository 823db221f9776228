// The plug-in's file, loaded as the host loads it: each host maps a private copy, so the
// plug-in's process-wide state starts fresh for every host.
#pragma once

#include <string>

namespace simhost::detail {

// Loads a private copy of the plug-in at `path`; throws std::runtime_error when it cannot.
void *OpenPrivateCopy(const std::string &path);
// The address the loaded copy exports under `name`, or null.
void *LibraryEntry(void *library, const char *name);
// Called as the host goes away, once nothing of the plug-in can run any more.
void ClosePrivateCopy(void *library);

}  // namespace simhost::detail
