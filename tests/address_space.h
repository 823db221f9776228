// For the tests that make a child process meet a real allocation failure by lowering its
// address-space limit (RLIMIT_AS). AddressSanitizer reserves far more address space than it
// uses, and qemu-user and macOS do not honour the limit, so those tests skip themselves there.
#pragma once

#include <stddef.h>
#include <stdio.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QVZ_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVZ_UNDER_ASAN 1
#endif
#endif

#ifndef _WIN32
// The process's whole address space in bytes, or 0 when it cannot be read.
inline size_t AddressSpaceInUse() {
  FILE *f = fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (!f || fscanf(f, "%lu", &pages) != 1) pages = 0;
  if (f) fclose(f);
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Why a lowered address-space limit cannot make this process's allocations fail, or nullptr.
inline const char *AddressLimitUnusable() {
#if defined(QVZ_UNDER_ASAN)
  return "RLIMIT_AS does not mix with AddressSanitizer's shadow memory";
#elif defined(QVZ_TEST_EMULATOR)
  return "qemu-user does not honour RLIMIT_AS";
#elif defined(__APPLE__)
  return "macOS does not enforce RLIMIT_AS";
#else
  return nullptr;
#endif
}
#endif
