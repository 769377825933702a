#pragma once
// Inlining hints for the few hot paths that measure better with them (the lambda's goes after
// its parameter list).
#if defined(__GNUC__)
#define VL_ALWAYS_INLINE __attribute__((always_inline))
#define VL_NOINLINE __attribute__((noinline))
#define VL_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#elif defined(_MSC_VER)
#define VL_ALWAYS_INLINE __forceinline
#define VL_NOINLINE __declspec(noinline)
#define VL_ALWAYS_INLINE_LAMBDA [[msvc::forceinline]]
#else
#define VL_ALWAYS_INLINE
#define VL_NOINLINE
#define VL_ALWAYS_INLINE_LAMBDA
#endif
