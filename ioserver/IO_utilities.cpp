// Heap probes of the core requests.
#include "IO_utilities.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
// The C library's own allocator. Under a memory checker malloc is replaced by one that poisons
// every freed byte, which turns a probe of gigabyte blocks into minutes; the C library heap is the
// one the probe is about, so ask it directly.
extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* block);
#define ZK_HEAP_ALLOCATE __libc_malloc
#define ZK_HEAP_RELEASE __libc_free
#else
#define ZK_HEAP_ALLOCATE malloc
#define ZK_HEAP_RELEASE free
#endif

namespace {

// Called through a volatile pointer so the compiler cannot fold a malloc/free pair into "success".
void* (*volatile heapAllocate)(size_t) = ZK_HEAP_ALLOCATE;
void (*volatile heapRelease)(void*) = ZK_HEAP_RELEASE;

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
