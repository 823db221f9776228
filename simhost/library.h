// The plug-in's file, loaded as the host loads it. The first host of a process that loads a
// file loads it in place; every later one maps a private copy, so that the plug-in's
// process-wide state starts fresh for every host.
#pragma once

#include <string>

namespace simhost::detail {

// Loads the plug-in at `path`, in place or as a private copy; throws std::runtime_error, with
// the path and the reason, when it cannot.
void *OpenPlugin(const std::string &path);
// The address the loaded module exports under `name`, or null.
void *LibraryEntry(void *library, const char *name);
// Called as the host goes away, once nothing of the plug-in can run any more.
void ClosePlugin(void *library);

// Where the plug-in file, under this platform's name for it, would lie beside the running
// program's own file (its links resolved): the folder a release ships the two in. Empty when
// the system does not say where the program is.
std::string PluginBesideProgram();
// Whether a file (not a folder) stands at `path`.
bool IsFile(const std::string &path);

}  // namespace simhost::detail
