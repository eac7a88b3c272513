#pragma once
// Large blocks straight from the system. The allocator keeps the memory freed on each thread for that thread's
// next use, and by default it raises the size from which it maps a block apart to the largest block freed so far:
// after the first merge frees its buffers, every later buffer of a few megabytes comes from a thread's heap and
// stays there once freed. Merges run on four threads and their buffers grow with the segments merged, so a
// writer's resident memory climbed from merge to merge (by 25 MB over 100,000 documents, measured against the
// same run with one heap). With a fixed size, every block from 256 KiB up is mapped apart and given back when freed.
namespace fendra {

// Fixes that size once per process; allocations already made are untouched. Where the allocator offers no such
// setting, nothing.
void keep_large_blocks_out_of_the_heap() noexcept;

}  // namespace fendra
