// listing_memory.hpp: what a listing of a very long client list took goes
// back to the system once the lists are short again.
#pragma once

#include <cstddef>
#include <vector>

namespace tarvox {

// Far more client windows than a desktop has: only a hostile client list
// (ids of windows long gone) makes a listing this long.
inline constexpr std::size_t kLongListing = 4096;

// Hands the heap memory that is free in every thread's arena back to the
// system.
void give_back_free_memory();

// Called after each listing with the list it keeps for the next one. Once a
// long list is followed by a short one, `kept` shrinks to fit, and the memory
// the long listing's replies and bookkeeping took, freed by then but held by
// the allocator between the blocks still in use, goes back to the system.
template <class T>
void shrink_after_long_list(std::vector<T>& kept) {
  if (kept.capacity() < kLongListing || kept.size() * 4 > kept.capacity()) return;
  kept.shrink_to_fit();
  give_back_free_memory();
}

}  // namespace tarvox
