// The SPI master operations of the driver contract.
#include <cstring>

#include "bus_rules.h"
#include "open_handles.h"

using namespace zk::peripheral;

// The three unnamed bytes are ignored. The slave-select pin must map to a chip select of that bus,
// and slave mode is refused before the lock is taken.
ZK_Handle_Type ZK_SPI_Open(uint32_t bus, uint8_t, uint8_t, uint8_t, uint8_t slaveSelectPin,
                           uint8_t isCSPinActiveLow, uint8_t isSPIDeviceMaster) {
    const int chipSelect = spiChipSelectOfPin(bus, slaveSelectPin);
    if (isSPIDeviceMaster == 0 || chipSelect < 0) {
        return nullptr;
    }
    auto lock = lockLibrary();
    std::unique_ptr<SpiDevice> device =
        currentBoard().openSpi(bus, static_cast<uint8_t>(chipSelect), isCSPinActiveLow != 0);
    if (!device) {
        return nullptr;
    }
    auto entry = std::make_unique<OpenSpi>();
    entry->device = std::move(device);
    // The bus is kept so that later slave-select pins are mapped against the same bus.
    entry->bus = bus;
    return openHandles().spi.add(std::move(entry));
}

ZK_SPI_Status_Type ZK_SPI_SetFormat(ZK_Handle_Type handle, uint8_t bitsPerWord,
                                    ZK_SPI_Mode_type mode, ZK_SPI_FirstBitTransfer_Type bitOrder) {
    auto lock = lockLibrary();
    OpenSpi* entry = openHandles().spi.find(handle);
    if (entry == nullptr || !isValidSpiFormat(bitsPerWord, mode) ||
        bitOrder > ZK_SPI_MOST_SIGNIFICANT_BIT_FIRST) {
        return ZK_SPI_BUS_ERROR;
    }
    return entry->device->setFormat(bitsPerWord, mode,
                                    bitOrder == ZK_SPI_LEAST_SIGNIFICANT_BIT_FIRST);
}

ZK_SPI_Status_Type ZK_SPI_SetBusSpeed(ZK_Handle_Type handle, uint32_t frequency) {
    auto lock = lockLibrary();
    OpenSpi* entry = openHandles().spi.find(handle);
    // Only zero is refused here. Any upper limit is left to the device.
    if (entry == nullptr || frequency == 0) {
        return ZK_SPI_BUS_ERROR;
    }
    return entry->device->setSpeed(frequency);
}

ZK_SPI_Status_Type ZK_SPI_SetSlaveSelect(ZK_Handle_Type handle, uint8_t slaveSelectPin,
                                         uint8_t isCSPinActiveLow) {
    auto lock = lockLibrary();
    OpenSpi* entry = openHandles().spi.find(handle);
    if (entry == nullptr) {
        return ZK_SPI_BUS_ERROR;
    }
    const int chipSelect = spiChipSelectOfPin(entry->bus, slaveSelectPin);
    if (chipSelect < 0) {
        return ZK_SPI_BUS_ERROR;
    }
    return entry->device->selectChip(static_cast<uint8_t>(chipSelect), isCSPinActiveLow != 0);
}

ZK_SPI_Status_Type ZK_SPI_MasterWriteRead_8bits(ZK_Handle_Type handle, const uint8_t* writeData,
                                                uint8_t* readData, uint32_t length) {
    // Checked before the lock. With a null buffer, readData is not zeroed.
    if (length > 0 && (writeData == nullptr || readData == nullptr)) {
        return ZK_SPI_BUS_ERROR;
    }
    auto lock = lockLibrary();
    OpenSpi* entry = openHandles().spi.find(handle);
    if (entry == nullptr) {
        // An unknown handle still zeroes the caller's read buffer.
        if (length > 0) {
            memset(readData, 0, length);
        }
        return ZK_SPI_BUS_ERROR;
    }
    if (length == 0) {
        return ZK_SPI_SUCCESS;
    }
    const ZK_SPI_Status_Type status = entry->device->transfer(writeData, readData, length);
    // A failed transfer zeroes the read buffer, so no partial data is returned.
    if (status != ZK_SPI_SUCCESS) {
        memset(readData, 0, length);
    }
    return status;
}

void ZK_SPI_Close(ZK_Handle_Type handle, uint8_t, uint8_t, uint8_t, uint8_t) {
    auto lock = lockLibrary();
    // Destroys the device behind the handle. The four trailing bytes are ignored.
    openHandles().spi.take(handle);
}
