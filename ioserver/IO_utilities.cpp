// Heap probes of the core requests.
#include "IO_utilities.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Called through a volatile pointer so the compiler cannot fold a malloc/free pair into "success".
void* (*volatile heapAllocate)(size_t) = malloc;
void (*volatile heapRelease)(void*) = free;

bool canAllocate(uint64_t size, uint32_T limit) {
    if (size > limit) {
        return false;
    }
    void* block = heapAllocate(static_cast<size_t>(size));
    if (block == nullptr) {
        return false;
    }
    heapRelease(block);
    return true;
}

}  // namespace

uint32_T largestHeapBlock(uint32_T limit) {
    uint64_t heapSize = 0;
    uint64_t counter = 1;
    for (;;) {
        if (canAllocate(heapSize + counter, limit)) {
            counter *= 2;
        } else if (counter == 1) {
            break;
        } else {
            heapSize += counter / 2;
            counter = 1;
        }
    }
    return static_cast<uint32_T>(heapSize);
}

int heapBlockOverhead(void) {
    void* first = heapAllocate(4);
    void* second = heapAllocate(4);
    int result = -1;
    if (first != nullptr && second != nullptr) {
        const intptr_t a = reinterpret_cast<intptr_t>(first);
        const intptr_t b = reinterpret_cast<intptr_t>(second);
        const uint8_T distance = static_cast<uint8_T>(a > b ? a - b : b - a);
        result = static_cast<uint8_T>(distance - 4);
    }
    heapRelease(first);
    heapRelease(second);
    return result;
}
