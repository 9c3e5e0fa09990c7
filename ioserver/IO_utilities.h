// Heap measurements reported by the core requests.
#pragma once

#include "IO_types.h"

// The largest block the heap hands out, found by doubling probes. The probe stops at `limit`, so it
// ends quickly where address space is plentiful (a 64-bit host) and its answer fits the 32-bit field.
uint32_T largestHeapBlock(uint32_T limit);

// Distance between two successive 4-byte blocks minus 4, reduced to 8 bits. Returns -1 when a probe
// allocation fails.
int heapBlockOverhead(void);
