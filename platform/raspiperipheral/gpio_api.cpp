// The GPIO operations of the driver contract.
#include "open_handles.h"

using namespace zk::peripheral;

int EXT_GPIO_init(uint32_t pin, uint8_t direction) {
    auto lock = lockLibrary();
    // Only direction 1 requests an output; the backend's true or false becomes the contract's 0 or
    // 1.
    return currentBoard().gpio().request(pin, direction == 1) ? 0 : 1;
}

int EXT_GPIO_read(uint32_t pin, uint8_t* value) {
    // A null pointer is refused before the lock is taken; there is nowhere to store the level.
    if (value == nullptr) {
        return 1;
    }
    *value = 0;
    auto lock = lockLibrary();
    uint8_t level = 0;
    if (!currentBoard().gpio().read(pin, &level)) {
        return 1;
    }
    *value = level ? 1 : 0;
    return 0;
}

int EXT_GPIO_write(uint32_t pin, uint8_t value) {
    auto lock = lockLibrary();
    return currentBoard().gpio().write(pin, value != 0) ? 0 : 1;
}

int EXT_GPIO_terminate(uint32_t pin) {
    auto lock = lockLibrary();
    return currentBoard().gpio().release(pin) ? 0 : 1;
}
