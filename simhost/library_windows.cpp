// The plug-in on Windows, through LoadLibrary: in place for the first host that loads a file,
// a private copy in the temporary folder for the later ones (LoadLibrary of a file already
// loaded would answer the module loaded before, with its state). A loaded DLL's file cannot
// be deleted, so a copy is freed and deleted when its host goes away; the module loaded in
// place stays.
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "simhost/library.h"

namespace simhost::detail {
namespace {

std::mutex gCopiesMutex;
std::unordered_map<HMODULE, std::wstring> gCopies;  // each loaded copy and its file
std::unordered_set<std::string> gLoadedInPlace;     // paths loaded in place

// A path as the narrow C runtime has it (from argv or the environment): in the ANSI code page.
std::wstring Wide(const std::string &text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The narrow form of a wide path, in the ANSI code page; empty when some character of it has
// none there.
std::string Narrow(const std::wstring &wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  BOOL lost = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                    nullptr, &lost);
  if (n <= 0 || lost) return {};
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, narrow.data(), n, nullptr,
                      &lost);
  return lost ? std::string() : narrow;
}

// The running program's own file; empty when the system does not say.
std::wstring ProgramFile() {
  std::wstring named(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, named.data(), static_cast<DWORD>(named.size()));
    if (n == 0) return {};
    if (n < named.size()) return named.substr(0, n);
    if (named.size() >= 32768) return {};  // longer than any path Windows takes
    named.resize(named.size() * 2);
  }
}

std::string LastError() {
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 GetLastError(), 0, text, sizeof text, nullptr);
  std::string shown = text;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  return shown.empty() ? "error " + std::to_string(GetLastError()) : shown;
}

// A name no other host of this or another process uses: process id and a counter.
std::wstring CopyName() {
  static std::atomic<unsigned> counter{0};
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary folder for the plug-in copy");
  return std::wstring(folder) + L"Base64QVZ-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++) + L".dll";
}

HMODULE LoadInPlace(const std::string &path) {
  struct _stat64 info {};
  if (_wstat64(Wide(path).c_str(), &info) != 0)
    throw std::runtime_error("cannot read the plug-in at " + path + ": " + std::strerror(errno));
  const HMODULE library = LoadLibraryExW(Wide(path).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr)
    throw std::runtime_error("LoadLibrary of " + path + " failed: " + LastError());
  return library;
}

}  // namespace

void *OpenPlugin(const std::string &path) {
  {
    std::lock_guard<std::mutex> lock(gCopiesMutex);
    if (gLoadedInPlace.insert(path).second) return LoadInPlace(path);
  }
  std::wstring copy = CopyName();
  // Never over a file of that name, which is not ours: a copy left behind by a process that
  // died, whose id has come round again.
  while (!CopyFileW(Wide(path).c_str(), copy.c_str(), TRUE)) {
    if (GetLastError() != ERROR_FILE_EXISTS) {
      throw std::runtime_error("cannot copy the plug-in at " + path +
                               " to the temporary folder: " + LastError());
    }
    copy = CopyName();
  }
  // The copy sits in the temporary folder, where anyone may put a DLL: what it imports comes
  // from the system folder only.
  const HMODULE library = LoadLibraryExW(copy.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) {
    const std::string why = LastError();
    DeleteFileW(copy.c_str());
    throw std::runtime_error("LoadLibrary of the private copy of " + path + " failed: " + why);
  }
  std::lock_guard<std::mutex> lock(gCopiesMutex);
  gCopies.emplace(library, copy);
  return library;
}

// The paths this host takes are narrow (from argv or the environment): a folder whose name
// the ANSI code page cannot write is taken by its short name, where the volume keeps one.
std::string PluginBesideProgram() {
  const std::wstring program = ProgramFile();
  const size_t slash = program.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  std::wstring folder = program.substr(0, slash + 1);
  std::string narrow = Narrow(folder);
  if (narrow.empty()) {
    std::wstring shortName(32768, L'\0');
    const DWORD n =
        GetShortPathNameW(folder.c_str(), shortName.data(), static_cast<DWORD>(shortName.size()));
    if (n == 0 || n >= shortName.size()) return {};
    narrow = Narrow(shortName.substr(0, n));
    if (narrow.empty()) return {};
  }
  return narrow + "Base64QVZ.dll";
}

bool IsFile(const std::string &path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void *LibraryEntry(void *library, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ClosePlugin(void *library) {
  if (library == nullptr) return;
  std::wstring copy;
  {
    std::lock_guard<std::mutex> lock(gCopiesMutex);
    auto it = gCopies.find(static_cast<HMODULE>(library));
    if (it == gCopies.end()) return;
    copy = std::move(it->second);
    gCopies.erase(it);
  }
  FreeLibrary(static_cast<HMODULE>(library));
  DeleteFileW(copy.c_str());
}

}  // namespace simhost::detail
