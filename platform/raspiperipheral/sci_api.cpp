// The serial-port operations of the driver contract.
#include <cstring>

#include "bus_rules.h"
#include "open_handles.h"

using namespace zk::peripheral;

namespace {

// Turns a designation into a device name. With isString 0 it reads one byte as a module number and
// maps it through serialModuleDevice. Otherwise it reads a NUL-terminated name. Both routes must
// then pass isAllowedSerialDevice.
bool deviceFromDesignation(const void* designation, uint8_t isString, std::string* device) {
    if (designation == nullptr) {
        return false;
    }
    if (isString == 0) {
        *device = serialModuleDevice(*static_cast<const uint8_t*>(designation));
    } else {
        const char* name = static_cast<const char*>(designation);
        // Scans at most one character past the limit. A longer name is then refused whole rather
        // than cut short, and an unterminated buffer is never read beyond that point.
        const size_t length = strnlen(name, ZK_SCI_MAX_DEVICE_NAME + 1);
        if (length > ZK_SCI_MAX_DEVICE_NAME) {
            return false;
        }
        device->assign(name, length);
    }
    return isAllowedSerialDevice(*device);
}

}  // namespace

// The two trailing numbers are ignored. The designation is checked before the library lock is
// taken, so a bad name never touches the board.
ZK_Handle_Type ZK_SCI_Open(const void* designation, uint8_t isString, uint32_t, uint32_t) {
    std::string device;
    if (!deviceFromDesignation(designation, isString, &device)) {
        return nullptr;
    }
    auto lock = lockLibrary();
    std::unique_ptr<SerialPort> port = currentBoard().openSerial(device);
    // Yields nullptr when the board has no such port. Otherwise it yields a fresh handle number
    // for the new port.
    return port ? openHandles().serial.add(std::move(port)) : nullptr;
}

ZK_SCI_Status_Type ZK_SCI_ConfigureHardwareFlowControl(ZK_Handle_Type handle,
                                                       ZK_SCI_HardwareFlowControl_Type flowControl,
                                                       uint32_t, uint32_t) {
    auto lock = lockLibrary();
    SerialPort* port = openHandles().serial.find(handle);
    // Values above RTS_CTS are refused. Every accepted value other than RTS_CTS turns hardware
    // flow control off.
    if (port == nullptr || flowControl > ZK_SCI_FLOWCONTROL_RTS_CTS) {
        return ZK_SCI_BUS_ERROR;
    }
    return port->setFlowControl(flowControl == ZK_SCI_FLOWCONTROL_RTS_CTS);
}

ZK_SCI_Status_Type ZK_SCI_SetBaudrate(ZK_Handle_Type handle, uint32_t baudRate) {
    auto lock = lockLibrary();
    SerialPort* port = openHandles().serial.find(handle);
    if (port == nullptr || !isStandardBaudrate(baudRate)) {
        return ZK_SCI_BUS_ERROR;
    }
    return port->setBaudrate(baudRate);
}

ZK_SCI_Status_Type ZK_SCI_SetFrameFormat(ZK_Handle_Type handle, uint8_t dataBitsLength,
                                         ZK_SCI_Parity_Type parity, ZK_SCI_StopBits_Type stopBits) {
    auto lock = lockLibrary();
    SerialPort* port = openHandles().serial.find(handle);
    // Filled in by isValidFrameFormat from the stop-bits enum. The port receives this count, not
    // the enum value.
    uint8_t stopBitCount = 0;
    if (port == nullptr || !isValidFrameFormat(dataBitsLength, parity, stopBits, &stopBitCount)) {
        return ZK_SCI_BUS_ERROR;
    }
    return port->setFrameFormat(dataBitsLength, parity, stopBitCount);
}

ZK_SCI_Status_Type ZK_SCI_Receive(ZK_Handle_Type handle, uint8_t* buffer, uint32_t length) {
    // A null buffer is allowed only for a zero length.
    if (buffer == nullptr && length > 0) {
        return ZK_SCI_BUS_ERROR;
    }
    // Zeroed before the handle is even looked up, so an unknown handle also leaves the caller with
    // zeros.
    if (length > 0) {
        memset(buffer, 0, length);
    }
    auto lock = lockLibrary();
    SerialPort* port = openHandles().serial.find(handle);
    if (port == nullptr) {
        return ZK_SCI_BUS_ERROR;
    }
    if (length == 0) {
        return ZK_SCI_SUCCESS;
    }
    uint32_t received = 0;
    // On a bus error the buffer is zeroed again, so partly received bytes are discarded.
    if (port->receive(buffer, length, &received) == ZK_SCI_BUS_ERROR) {
        memset(buffer, 0, length);
        return ZK_SCI_BUS_ERROR;
    }
    // A short read keeps what arrived. For example, with length 4 and two bytes waiting, bytes 0
    // and 1 are filled, 2 and 3 stay zero, and the result is DATA_NOT_AVAILABLE.
    return received >= length ? ZK_SCI_SUCCESS : ZK_SCI_DATA_NOT_AVAILABLE;
}

ZK_SCI_Status_Type ZK_SCI_Transmit(ZK_Handle_Type handle, const uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr && length > 0) {
        return ZK_SCI_BUS_ERROR;
    }
    auto lock = lockLibrary();
    SerialPort* port = openHandles().serial.find(handle);
    if (port == nullptr) {
        return ZK_SCI_BUS_ERROR;
    }
    // A zero-length transmit succeeds once the handle is known, without calling the port.
    return length == 0 ? ZK_SCI_SUCCESS : port->transmit(buffer, length);
}

ZK_SCI_Status_Type ZK_SCI_GetStatus(ZK_Handle_Type handle) {
    auto lock = lockLibrary();
    SerialPort* port = openHandles().serial.find(handle);
    return port == nullptr ? ZK_SCI_BUS_ERROR : port->lineStatus();
}

ZK_SCI_Status_Type ZK_SCI_SendBreak(ZK_Handle_Type handle) {
    auto lock = lockLibrary();
    SerialPort* port = openHandles().serial.find(handle);
    return port == nullptr ? ZK_SCI_BUS_ERROR : port->sendBreak();
}

void ZK_SCI_Close(ZK_Handle_Type handle) {
    auto lock = lockLibrary();
    // The port that take returns is dropped here, which destroys it. An unknown or already closed
    // handle does nothing.
    openHandles().serial.take(handle);
}
