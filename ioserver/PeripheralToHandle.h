// Peripheral-to-handle maps: one array of driver handles per peripheral family, indexed by module
// number (pin or bus). A null entry means "not open".
#pragma once

#include "IO_types.h"

constexpr uint32_T DIGITALIO_MAP_SIZE = 50;
constexpr uint32_T PWM_MAP_SIZE = 50;
constexpr uint32_T I2C_MAP_SIZE = 2;
constexpr uint32_T SPI_MAP_SIZE = 2;
constexpr uint32_T SCI_MAP_SIZE = 10;

struct PeripheralHandleMapType {
    ZK_Handle_Type* entries;
    uint32_T size;
};

extern PeripheralHandleMapType digitalIOMap;
extern PeripheralHandleMapType PWMMap;
extern PeripheralHandleMapType i2cMap;
extern PeripheralHandleMapType SPIMap;
extern PeripheralHandleMapType sciMap;

// True when `module` indexes an entry of `map`. Module numbers come straight from requests, so
// every handler checks this before it opens anything for that module.
bool isModuleInMap(uint32_T module, const PeripheralHandleMapType* map);

// Stores the handle; a module outside the map is ignored and 0 is returned, else 1.
uint8_T setHandle(uint32_T module, ZK_Handle_Type handle, PeripheralHandleMapType* map);
// The handle of `module`, or null when it is not open or outside the map.
ZK_Handle_Type getHandle(uint32_T module, const PeripheralHandleMapType* map);
