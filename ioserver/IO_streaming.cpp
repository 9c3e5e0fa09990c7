// Streaming-mode hooks of the server loop.
#include "IO_streaming.h"

uint8_T streamModeOn = 0;
uint8_T exitStreamingMode = 0;

// Both flags go back to 0; the hooks below neither read nor change them.
void clearStreamingState(void) {
    streamModeOn = 0;
    exitStreamingMode = 0;
}

// These are fixed answers and empty bodies.
uint8_T isConfigureStreamMode(void) { return 0; }
uint8_T addNode(void) { return 1; }
void deleteHeadNode(void) {}
void checkDistressMessage(void) {}
void sendPacketesInBackground(void) {}
