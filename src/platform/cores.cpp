#include "platform/cores.hpp"

#include <algorithm>
#include <thread>

#if defined(_WIN32)
#include <windows.h>

#include <bit>
#include <cstdint>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace vl::platform {

unsigned UsableCores() {
#if defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
#elif defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace vl::platform
