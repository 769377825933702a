#pragma once
// How many processors this process may run on: the cores of its affinity mask (what
// `taskset`, a container's CPU set or a job object leave it), not every core of the machine.
namespace vl::platform {

unsigned UsableCores();  // at least 1

}  // namespace vl::platform
