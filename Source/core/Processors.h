#pragma once
// How many processors the program may run on: the calling thread's affinity mask (what
// taskset, a container's CPU set or a scheduler policy leaves it), not the machine's count.
// Every pool and thread count the program sizes starts from this number.

namespace processors
{
// The processors in the calling thread's affinity mask, at least 1. When the mask cannot
// be read, the machine's processor count (at least 1).
int usable() noexcept;
}
