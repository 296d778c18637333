// listing_memory.cpp: giving free heap memory back (glibc).
#include "system/listing_memory.hpp"

#include <malloc.h>

namespace tarvox {

void give_back_free_memory() { ::malloc_trim(0); }

}  // namespace tarvox
