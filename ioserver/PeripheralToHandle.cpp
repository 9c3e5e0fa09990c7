// The handle maps shared by the peripheral handlers.
#include "PeripheralToHandle.h"

namespace {
// Namespace-scope arrays are zero-initialized, so every slot starts null and every peripheral
// starts closed.
ZK_Handle_Type digitalIOEntries[DIGITALIO_MAP_SIZE];
ZK_Handle_Type pwmEntries[PWM_MAP_SIZE];
ZK_Handle_Type i2cEntries[I2C_MAP_SIZE];
ZK_Handle_Type spiEntries[SPI_MAP_SIZE];
ZK_Handle_Type sciEntries[SCI_MAP_SIZE];
}  // namespace

PeripheralHandleMapType digitalIOMap = {digitalIOEntries, DIGITALIO_MAP_SIZE};
PeripheralHandleMapType PWMMap = {pwmEntries, PWM_MAP_SIZE};
PeripheralHandleMapType i2cMap = {i2cEntries, I2C_MAP_SIZE};
PeripheralHandleMapType SPIMap = {spiEntries, SPI_MAP_SIZE};
PeripheralHandleMapType sciMap = {sciEntries, SCI_MAP_SIZE};

// The bound is exclusive: with a size of 10, modules 0-9 pass and 10 fails. A null map fails too.
bool isModuleInMap(uint32_T module, const PeripheralHandleMapType* map) {
    return map != nullptr && module < map->size;
}

// Returns 0 without writing for an out-of-range module, and 1 after storing.
uint8_T setHandle(uint32_T module, ZK_Handle_Type handle, PeripheralHandleMapType* map) {
    if (!isModuleInMap(module, map)) {
        return 0;
    }
    map->entries[module] = handle;
    return 1;
}

// An out-of-range module reads as null, exactly like a closed slot, so callers need only one test.
ZK_Handle_Type getHandle(uint32_T module, const PeripheralHandleMapType* map) {
    return isModuleInMap(module, map) ? map->entries[module] : nullptr;
}
