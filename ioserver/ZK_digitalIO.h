// The digital driver layer: GPIO pins through the platform driver library. A pin's handle is its
// GPIO number, so handle 0 ("not open") also means GPIO 0 can never be opened.
#pragma once

#include "IO_types.h"

// The handle (the pin), or 0 when the pin cannot be opened. GPIO 0 is refused before the driver
// is asked: its handle would read as "not open", and a line requested for it could never be
// released again.
ZK_Handle_Type ZK_digitalIO_open(uint32_T pin, uint8_T direction);
// The level of an open pin (0 when it cannot be read).
boolean_T ZK_digitalIO_read(ZK_Handle_Type handle);
// 0 when the level is driven; non-zero when the pin cannot be driven (an input, for one).
int ZK_digitalIO_write(ZK_Handle_Type handle, boolean_T value);
void ZK_digitalIO_close(ZK_Handle_Type handle);

// The GPIO number a pin handle stands for.
uint32_T ZK_pinOfHandle(ZK_Handle_Type handle);
ZK_Handle_Type ZK_handleOfPin(uint32_T pin);
