/*
 * Asks glibc to release free heap memory; elsewhere does nothing.
 */
#include "adplatform/memory_return.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvalo {

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace korvalo
