// Every compiler-specific spelling the plug-in uses: builtins, attributes and inline assembly.
// GCC and Clang spell them alike; porting to another compiler means changing this file alone.
// They are macros rather than functions so that files built with instruction-set flags (the
// vector kernels) and files built without them never share one out-of-line copy.
#pragma once

// ---- Attributes ------------------------------------------------------------------------

// Inlined wherever it is called, also in unoptimised builds; usable on lambdas. Put `inline`
// before it on a function.
#define QVZ_ALWAYS_INLINE __attribute__((always_inline))

// Never inlined: a hot loop of its own, whose registers its caller's many live values leave
// alone.
#define QVZ_NEVER_INLINE __attribute__((noinline))

// Visible outside the module: the plug-in's one export.
#define QVZ_EXPORT __attribute__((visibility("default")))

// The compiler checks the arguments against the format, as for printf. On mingw-w64 the build
// takes its own C99 printf family, which GCC checks as gnu_printf: its "printf" there means the
// older Microsoft one, which knows no %zu.
#if defined(__MINGW32__)
#define QVZ_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define QVZ_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#endif

// The compiler's generic vector of `bytes` bytes in lanes of `element`; operators act lane by
// lane, and `[i]` reads one lane.
#define QVZ_VECTOR_OF(element, bytes) element __attribute__((vector_size(bytes)))

// ---- Builtins --------------------------------------------------------------------------

// Each stores the result, wrapped to the type of *out, and is true when the exact result
// does not fit that type.
#define QVZ_ADD_OVERFLOWS(a, b, out) __builtin_add_overflow(a, b, out)
#define QVZ_SUB_OVERFLOWS(a, b, out) __builtin_sub_overflow(a, b, out)
#define QVZ_MUL_OVERFLOWS(a, b, out) __builtin_mul_overflow(a, b, out)

// The number of zero bits below the lowest set bit of a 32-bit value that is not zero.
#define QVZ_COUNT_TRAILING_ZEROS(x) __builtin_ctz(x)
// The same for a 64-bit value that is not zero.
#define QVZ_COUNT_TRAILING_ZEROS64(x) __builtin_ctzll(x)

// ---- Diagnostics -----------------------------------------------------------------------

// Turns off, for the rest of the file, GCC's warning that a value may be used uninitialized:
// GCC 12 takes the undefined pass-through of some unmasked AVX-512 intrinsics for such a value.
#if defined(__GNUC__) && !defined(__clang__)
#define QVZ_NO_MAYBE_UNINITIALIZED_WARNINGS \
  _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#else
#define QVZ_NO_MAYBE_UNINITIALIZED_WARNINGS
#endif

// An atomic read of the object at `pointer` that orders nothing else, for memory that another
// thread may write but that is not a std::atomic. Not std::atomic_ref: libc++ has it only
// from LLVM 19 on, and zig 0.11 and older Xcodes bring earlier ones.
#define QVZ_ATOMIC_LOAD_RELAXED(pointer) __atomic_load_n(pointer, __ATOMIC_RELAXED)

// ---- Inline assembly -------------------------------------------------------------------

// Makes the optimizer forget what the vector register holding `value` contains, so that a
// constant stays in its register instead of being rebuilt from immediates inside loops.
#if defined(__x86_64__)
#define QVZ_KEEP_IN_VECTOR_REGISTER(value) __asm__("" : "+x"(value))
#elif defined(__aarch64__)
#define QVZ_KEEP_IN_VECTOR_REGISTER(value) __asm__("" : "+w"(value))
#endif

#if defined(__x86_64__)
#include <cpuid.h>

// CPUID of `leaf` and `subleaf` into four unsigned ints; false when the CPU lacks the leaf.
#define QVZ_CPUID(leaf, subleaf, eax, ebx, ecx, edx) \
  (__get_cpuid_count(leaf, subleaf, &(eax), &(ebx), &(ecx), &(edx)) != 0)

// XGETBV of extended control register 0 into two 32-bit halves; valid only once CPUID has
// reported OSXSAVE.
#define QVZ_XGETBV0(low, high) __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0))
#endif
