// What the processor offers the kernels, and which register state the operating system saves
// on a context switch: an instruction set may run only when both are there.
#pragma once

#include <stdint.h>

using CpuFeatures = uint32_t;

enum CpuFeature : CpuFeatures {
  kCpuSsse3 = 1u << 0,
  kCpuAvx = 1u << 1,
  kCpuAvx2 = 1u << 2,
  kCpuAvx512F = 1u << 3,
  kCpuAvx512Bw = 1u << 4,
  kCpuAvx512Vl = 1u << 5,
  kCpuAvx512Vbmi = 1u << 6,
  kCpuAvx512Vbmi2 = 1u << 7,
  // Register state the operating system saves (XCR0 bits 1, 2, 5, 6 and 7).
  kOsXmmState = 1u << 8,
  kOsYmmState = 1u << 9,
  kOsOpmaskState = 1u << 10,
  kOsZmmHi256State = 1u << 11,
  kOsHi16ZmmState = 1u << 12,
  // AdvSIMD: part of every aarch64 processor.
  kCpuAdvSimd = 1u << 13,
};

// What this machine has: CPUID and XGETBV on x86-64, AdvSIMD on aarch64.
CpuFeatures ProbeCpuFeatures();
