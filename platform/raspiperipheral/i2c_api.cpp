// The I2C master operations of the driver contract.
#include <cstring>

#include "bus_rules.h"
#include "open_handles.h"

using namespace zk::peripheral;

ZK_Handle_Type ZK_I2C_Open(uint32_t bus, ZK_I2C_Mode_Type mode) {
    // Slave mode is refused before the lock is taken, so such a request never makes the board
    // choice.
    if (mode != ZK_I2C_MASTER) {
        return nullptr;
    }
    auto lock = lockLibrary();
    std::unique_ptr<I2cBus> opened = currentBoard().openI2c(bus);
    if (!opened) {
        return nullptr;
    }
    auto entry = std::make_unique<OpenI2c>();
    entry->bus = std::move(opened);
    // The table takes ownership of the bus; it lives until ZK_I2C_Close or a board swap empties
    // the table.
    return openHandles().i2c.add(std::move(entry));
}

ZK_I2C_Status_Type ZK_I2C_SetBusSpeed(ZK_Handle_Type handle, uint32_t frequency) {
    auto lock = lockLibrary();
    OpenI2c* entry = openHandles().i2c.find(handle);
    // An unknown handle and an out-of-range clock give the same status; a valid clock is only
    // stored with the handle, never passed to the bus.
    if (entry == nullptr || !isValidI2cSpeed(frequency)) {
        return ZK_I2C_BUS_ERROR;
    }
    entry->speedHz = frequency;
    return ZK_I2C_SUCCESS;
}

ZK_I2C_Status_Type ZK_I2C_MasterWrite(ZK_Handle_Type handle, uint16_t address, const uint8_t* data,
                                      uint32_t length, uint8_t repeatedStart, uint8_t) {
    auto lock = lockLibrary();
    OpenI2c* entry = openHandles().i2c.find(handle);
    // Null data is allowed only with length 0, the address-only probe.
    if (entry == nullptr || !isValidI2cAddress(address) || (data == nullptr && length > 0)) {
        return ZK_I2C_BUS_ERROR;
    }
    // The trailing sendNoAck argument is ignored here.
    return entry->bus->write(address, data, length, repeatedStart != 0);
}

ZK_I2C_Status_Type ZK_I2C_MasterRead(ZK_Handle_Type handle, uint16_t address, uint8_t* data,
                                     uint32_t length, uint8_t, uint8_t) {
    // Checked before the lock because it needs no handle; past this point data is non-null
    // whenever length is.
    if (data == nullptr && length > 0) {
        return ZK_I2C_BUS_ERROR;
    }
    auto lock = lockLibrary();
    OpenI2c* entry = openHandles().i2c.find(handle);
    // Starting from BUS_ERROR sends an unknown handle or a bad address down the same zero-fill
    // path as a failed read.
    ZK_I2C_Status_Type status = ZK_I2C_BUS_ERROR;
    if (entry != nullptr && isValidI2cAddress(address)) {
        status = entry->bus->read(address, data, length);
    }
    // The length test keeps memset away from a null buffer, which the first check allows only when
    // length is 0.
    if (status != ZK_I2C_SUCCESS && length > 0) {
        memset(data, 0, length);
    }
    return status;
}

void ZK_I2C_Close(ZK_Handle_Type handle) {
    auto lock = lockLibrary();
    // Removing the entry from the table makes later calls with this handle be refused as unknown.
    openHandles().i2c.take(handle);
}
