#pragma once
// Inlining hints for the few hot paths that measure better with them.
#if defined(__GNUC__)
#define VL_ALWAYS_INLINE __attribute__((always_inline))
#define VL_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define VL_ALWAYS_INLINE __forceinline
#define VL_NOINLINE __declspec(noinline)
#else
#define VL_ALWAYS_INLINE
#define VL_NOINLINE
#endif
