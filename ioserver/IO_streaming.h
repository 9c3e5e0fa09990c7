// Streaming-mode hooks of the server loop. This board records no streams yet: configuration mode is
// never on, nothing is queued and no distress packet is pending.
#pragma once

#include "IO_types.h"

extern uint8_T streamModeOn;
extern uint8_T exitStreamingMode;

void clearStreamingState(void);
uint8_T isConfigureStreamMode(void);
uint8_T addNode(void);
void deleteHeadNode(void);
void checkDistressMessage(void);
void sendPacketesInBackground(void);
