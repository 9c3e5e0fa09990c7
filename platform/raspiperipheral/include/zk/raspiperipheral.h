// libzkraspiperipheral: the driver operations the IO server calls for pins, I2C, SPI and serial
// ports. This header is the whole contract; the board behind it is either the real buses of a
// Raspberry Pi (linux backend) or a simulated board (sim backend), chosen once per process
// (see zk/raspiperipheral_board.h).
//
// All calls are expected from one thread at a time (the IO server's single thread); the backends
// nevertheless serialise their own state so a stray call from another thread cannot corrupt it.
// No operation throws. Handles are opaque; null means failure. A handle that this library did not
// hand out, or that was already closed, is refused with the family's error status and never
// dereferenced.
#pragma once

#include <cstdint>

typedef void* ZK_Handle_Type;

// ---------------------------------------------------------------------------------------------
// GPIO. Pins are Broadcom GPIO numbers. A pin is "open" from a successful EXT_GPIO_init until
// EXT_GPIO_terminate; while open, the backend holds the line requested for this process.

// direction: 1 = output (driven low at first), anything else = input.
// Returns 0 when the pin is open in that direction, non-zero when the board has no such pin or
// the line cannot be requested. Initialising an open pin again re-requests it in the new direction.
int EXT_GPIO_init(uint32_t pin, uint8_t direction);

// Stores the pin's level (0 or 1) through `value` and returns 0; an output reads back the level it
// drives. Returns non-zero and stores 0 when the pin is not open or cannot be read.
int EXT_GPIO_read(uint32_t pin, uint8_t* value);

// Drives an output pin: any non-zero `value` is high. Returns non-zero when the pin is not open,
// is an input, or cannot be driven.
int EXT_GPIO_write(uint32_t pin, uint8_t value);

// Releases the pin (an output stops being driven by this process). Returns 0, or non-zero when the
// pin was not open.
int EXT_GPIO_terminate(uint32_t pin);

// ---------------------------------------------------------------------------------------------
// I2C master. Status results travel to the client cut to 8 bits.

enum ZK_I2C_Status_Type : uint32_t {
    ZK_I2C_SUCCESS = 0,
    ZK_I2C_BUSY = 1,
    ZK_I2C_ARBITRATION_LOST = 2,
    ZK_I2C_NO_ACKNOWLEDGE = 4,
    ZK_I2C_BUS_ERROR = 8,
    ZK_I2C_BUS_NOT_IN_USE = 16,
};

enum ZK_I2C_Mode_Type : uint8_t {
    ZK_I2C_MASTER = 0,
    ZK_I2C_Slave = 1,
};

// Opens bus `bus` (0 or 1 on a Raspberry Pi). Only ZK_I2C_MASTER is supported; a slave request, a
// bus the board lacks, or a device that cannot be opened gives null.
ZK_Handle_Type ZK_I2C_Open(uint32_t bus, ZK_I2C_Mode_Type mode);

// Accepts a clock of 1 Hz to 3.4 MHz and keeps it with the handle; 0 or more is ZK_I2C_BUS_ERROR.
// On a Raspberry Pi the clock itself is fixed by the boot configuration (dtparam
// i2c_arm_baudrate), which a running process cannot change.
ZK_I2C_Status_Type ZK_I2C_SetBusSpeed(ZK_Handle_Type handle, uint32_t frequency);

// Writes `length` bytes to the 7-bit `address` (10-bit when above 127, up to 1023). A length of 0
// is an address-only probe: ZK_I2C_SUCCESS means a device acknowledged. With `repeatedStart`
// non-zero the write is held and sent together with the next read from the same address as one
// combined transfer (no stop between them); the held write's acknowledgement is then reported by
// that read. Anything else that follows a held write sends it on its own first.
// `sendNoAck` is accepted for compatibility: the master always leaves the last byte of a read
// unacknowledged, which is all the flag could ask for.
// Failures: ZK_I2C_NO_ACKNOWLEDGE (no device or a refused byte), ZK_I2C_ARBITRATION_LOST,
// ZK_I2C_BUSY, ZK_I2C_BUS_ERROR (anything else, including lengths the bus driver refuses).
ZK_I2C_Status_Type ZK_I2C_MasterWrite(ZK_Handle_Type handle, uint16_t address, const uint8_t* data,
                                      uint32_t length, uint8_t repeatedStart, uint8_t sendNoAck);

// Reads `length` bytes from `address` into `data`. On failure the buffer is zero-filled, so a
// caller that answers the bytes anyway never leaks stale memory. `repeatedStart` on a read is
// accepted; the read is carried out at once.
ZK_I2C_Status_Type ZK_I2C_MasterRead(ZK_Handle_Type handle, uint16_t address, uint8_t* data,
                                     uint32_t length, uint8_t repeatedStart, uint8_t sendNoAck);

// Closes the bus; a held write is sent first. Null or unknown handles are ignored.
void ZK_I2C_Close(ZK_Handle_Type handle);

// ---------------------------------------------------------------------------------------------
// SPI master.

enum ZK_SPI_Status_Type : uint32_t {
    ZK_SPI_SUCCESS = 0,
    ZK_SPI_BUSY = 1,
    ZK_SPI_BUS_ERROR = 2,
    ZK_SPI_BUS_NOT_IN_USE = 4,
    ZK_SPI_BUS_NOT_AVAILABLE = 8,
};

enum ZK_SPI_Mode_type : uint8_t {
    ZK_SPI_MODE_0 = 0,
    ZK_SPI_MODE_1 = 1,
    ZK_SPI_MODE_2 = 2,
    ZK_SPI_MODE_3 = 3,
};

enum ZK_SPI_FirstBitTransfer_Type : uint8_t {
    ZK_SPI_LEAST_SIGNIFICANT_BIT_FIRST = 0,
    ZK_SPI_MOST_SIGNIFICANT_BIT_FIRST = 1,
};

// Opens bus `bus` as master towards the device whose chip-select line is GPIO `slaveSelectPin`:
// bus 0 has CE0 = GPIO 8 and CE1 = GPIO 7, bus 1 has CE0 = 18, CE1 = 17, CE2 = 16. The data and
// clock pins are fixed by the hardware and only accepted. A slave-select pin that is no chip
// select of the bus, `isSPIDeviceMaster` 0 (the board cannot be an SPI slave), a bus the board
// lacks or a device that cannot be opened gives null. `isCSPinActiveLow` 0 makes the chip select
// active high. A new device starts in mode 0, 8 bits per word, most significant bit first.
ZK_Handle_Type ZK_SPI_Open(uint32_t bus, uint8_t mosiPin, uint8_t misoPin, uint8_t clockPin,
                           uint8_t slaveSelectPin, uint8_t isCSPinActiveLow,
                           uint8_t isSPIDeviceMaster);

// Bits per word 1 to 32 and modes 0 to 3; anything else, or a setting the bus driver refuses, is
// ZK_SPI_BUS_ERROR and leaves the format as it was.
ZK_SPI_Status_Type ZK_SPI_SetFormat(ZK_Handle_Type handle, uint8_t bitsPerWord,
                                    ZK_SPI_Mode_type mode, ZK_SPI_FirstBitTransfer_Type bitOrder);

// A clock of 0 Hz is ZK_SPI_BUS_ERROR.
ZK_SPI_Status_Type ZK_SPI_SetBusSpeed(ZK_Handle_Type handle, uint32_t frequency);

// Moves the device to the chip select `slaveSelectPin` of the same bus, with the given polarity.
// A pin that is no chip select of the bus is ZK_SPI_BUS_ERROR and changes nothing.
ZK_SPI_Status_Type ZK_SPI_SetSlaveSelect(ZK_Handle_Type handle, uint8_t slaveSelectPin,
                                         uint8_t isCSPinActiveLow);

// One full-duplex transfer of `length` 8-bit words with the chip select held for its whole
// length: `writeData` goes out while `readData` fills. A length of 0 succeeds without touching the
// bus. On failure `readData` is zero-filled.
ZK_SPI_Status_Type ZK_SPI_MasterWriteRead_8bits(ZK_Handle_Type handle, const uint8_t* writeData,
                                                uint8_t* readData, uint32_t length);

// Closes the device; the pins are only accepted. Null or unknown handles are ignored.
void ZK_SPI_Close(ZK_Handle_Type handle, uint8_t mosiPin, uint8_t misoPin, uint8_t clockPin,
                  uint8_t slaveSelectPin);

// ---------------------------------------------------------------------------------------------
// Serial ports.

enum ZK_SCI_Status_Type : uint32_t {
    ZK_SCI_SUCCESS = 0,
    ZK_SCI_RX_BUSY = 1,
    ZK_SCI_TX_BUSY = 2,
    ZK_SCI_PARITY_ERROR = 4,
    ZK_SCI_FRAME_ERROR = 8,
    ZK_SCI_BUS_ERROR = 16,
    ZK_SCI_DATA_NOT_AVAILABLE = 32,
};

enum ZK_SCI_Parity_Type : uint8_t {
    ZK_SCI_PARITY_NONE = 0,
    ZK_SCI_PARITY_EVEN = 1,
    ZK_SCI_PARITY_ODD = 2,
};

enum ZK_SCI_StopBits_Type : uint8_t {
    ZK_SCI_STOPBITS_0_5 = 0,
    ZK_SCI_STOPBITS_1 = 1,
    ZK_SCI_STOPBITS_1_5 = 2,
    ZK_SCI_STOPBITS_2 = 3,
};

enum ZK_SCI_HardwareFlowControl_Type : uint8_t {
    ZK_SCI_FLOWCONTROL_NONE = 0,
    ZK_SCI_FLOWCONTROL_RTS_CTS = 1,
};

// The longest device name ZK_SCI_Open accepts, without its terminating zero.
constexpr uint32_t ZK_SCI_MAX_DEVICE_NAME = 255;

// Opens a serial port. With `isString` non-zero, `designation` is a zero-terminated device name;
// only terminal devices are opened ("/dev/tty...", "/dev/serial...", "/dev/pts/...",
// "/dev/rfcomm..."; no ".." component), so a peer cannot make the board open any other file.
// Otherwise its first byte is a module number N, meaning "/dev/serialN". The receive and transmit
// pins are fixed by the board's configuration and only accepted. A new port runs raw, 8 data
// bits, no parity, 1 stop bit, no flow control, with what it had received before discarded.
ZK_Handle_Type ZK_SCI_Open(const void* designation, uint8_t isString, uint32_t rxPin,
                           uint32_t txPin);

// RTS/CTS on or off; the pins are only accepted. Other kinds are ZK_SCI_BUS_ERROR.
ZK_SCI_Status_Type ZK_SCI_ConfigureHardwareFlowControl(ZK_Handle_Type handle,
                                                       ZK_SCI_HardwareFlowControl_Type flowControl,
                                                       uint32_t rtsDtrPin, uint32_t ctsDtsPin);

// Standard rates from 50 to 4000000 baud; others are ZK_SCI_BUS_ERROR.
ZK_SCI_Status_Type ZK_SCI_SetBaudrate(ZK_Handle_Type handle, uint32_t baudRate);

// 5 to 8 data bits, the three parities, 1 or 2 stop bits. 0.5 and 1.5 stop bits cannot be made
// by the board's UARTs: those, and other values, are ZK_SCI_BUS_ERROR and change nothing.
ZK_SCI_Status_Type ZK_SCI_SetFrameFormat(ZK_Handle_Type handle, uint8_t dataBitsLength,
                                         ZK_SCI_Parity_Type parity, ZK_SCI_StopBits_Type stopBits);

// Fills `buffer` with `length` received bytes. It waits at most 100 ms plus the time the line
// needs to carry `length` bytes at the current rate (10 bits a byte), never more than 10 s.
// Returns ZK_SCI_SUCCESS when all bytes came, else ZK_SCI_DATA_NOT_AVAILABLE with the bytes that
// did come first and zeros after them (ZK_SCI_BUS_ERROR, all zeros, when the port failed).
ZK_SCI_Status_Type ZK_SCI_Receive(ZK_Handle_Type handle, uint8_t* buffer, uint32_t length);

// Sends `length` bytes, waiting as long as the line needs for them (the same bound as a receive).
// ZK_SCI_TX_BUSY when they could not all be handed to the port in that time.
ZK_SCI_Status_Type ZK_SCI_Transmit(ZK_Handle_Type handle, const uint8_t* buffer, uint32_t length);

// The line status: ZK_SCI_DATA_NOT_AVAILABLE when nothing waits to be received, or-ed with
// ZK_SCI_PARITY_ERROR and ZK_SCI_FRAME_ERROR when the UART counted such errors since the last
// call; ZK_SCI_SUCCESS when received bytes wait and nothing went wrong.
ZK_SCI_Status_Type ZK_SCI_GetStatus(ZK_Handle_Type handle);

// Holds the transmit line low for a break (about 0.25 s on a UART).
ZK_SCI_Status_Type ZK_SCI_SendBreak(ZK_Handle_Type handle);

// Closes the port. Null or unknown handles are ignored.
void ZK_SCI_Close(ZK_Handle_Type handle);
