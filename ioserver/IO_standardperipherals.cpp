// The standard-peripheral table: adding a handler is filling its row.
#include "IO_standardperipherals.h"

#include "IO_requestIds.h"

namespace {

#define ROW(id, handler) {id, #id, handler}

// Rows in id order (the index equals the id); analog inputs, memory access and add-ons are not
// served by this board.
constexpr standardPeripheralEntry kStandardPeripheralTable[] = {
    ROW(CONFIGUREDIGITALPIN, nullptr),
    ROW(WRITEDIGITALPIN, nullptr),
    ROW(READDIGITALPIN, nullptr),
    ROW(UNCONFIGUREDIGITALPIN, nullptr),
    ROW(ENABLEI2C, nullptr),
    ROW(DISABLEI2C, nullptr),
    ROW(SCANI2CBUS, nullptr),
    ROW(OPENI2CBUS, nullptr),
    ROW(RAWI2CWRITE, nullptr),
    ROW(RAWI2CREAD, nullptr),
    ROW(REGISTERI2CREAD, nullptr),
    ROW(REGISTERI2CWRITE, nullptr),
    ROW(CLOSEI2CBUS, nullptr),
    ROW(SETI2CBUSSPEED, nullptr),
    ROW(CONFIGUREANALOGINSINGLE, nullptr),
    ROW(CONFIGUREANALOGINGROUP, nullptr),
    ROW(SETTRIGGERSOURCEANALOGIN, nullptr),
    ROW(ENABLENOTIFICATIONANALOGIN, nullptr),
    ROW(DISABLENOTIFICATIONANALOGIN, nullptr),
    ROW(ENABLECONTCONVERSIONANALOGIN, nullptr),
    ROW(SETCHANNELCONVRANKANALOGIN, nullptr),
    ROW(GETSTATUSANALOGIN, nullptr),
    ROW(READRESULTANALOGINSINGLE, nullptr),
    ROW(READRESULTANALOGINGROUP, nullptr),
    ROW(STARTANALOGINCONVERSION, nullptr),
    ROW(STOPANALOGINCONVERSION, nullptr),
    ROW(UNCONFIGUREANALOGINSINGLE, nullptr),
    ROW(CONFIGUREPWMPIN, nullptr),
    ROW(STARTPWM, nullptr),
    ROW(SETDUTYCYCLE, nullptr),
    ROW(SETFREQUENCY, nullptr),
    ROW(DISABLEPWMNOTIFICATION, nullptr),
    ROW(ENABLEPWMNOTIFICATION, nullptr),
    ROW(SETPWMOUTPUTTOIDLE, nullptr),
    ROW(GETPWMOUTPUTSTATUS, nullptr),
    ROW(STOPPWM, nullptr),
    ROW(UNCONFIGUREPWMPIN, nullptr),
    ROW(ENABLESPI, nullptr),
    ROW(DISABLESPI, nullptr),
    ROW(OPENSPI, nullptr),
    ROW(SETFORMATSPI, nullptr),
    ROW(SETBUSSPEEDSPI, nullptr),
    ROW(WRITEREADSPI, nullptr),
    ROW(CLOSESPI, nullptr),
    ROW(RESETALLDIGITALPINS, nullptr),
    ROW(RESETALLANALOGPINS, nullptr),
    ROW(RESETALLPWMPINS, nullptr),
    ROW(ADDON, nullptr),
    ROW(OPENSCIBUS, nullptr),
    ROW(CONFIGURESCIHARDWAREFLOWCONTROL, nullptr),
    ROW(SETSCIBAUDRATE, nullptr),
    ROW(SETSCIFRAMEFORMAT, nullptr),
    ROW(SCIRECEIVE, nullptr),
    ROW(SCITRASMIT, nullptr),
    ROW(GETSCISTATUS, nullptr),
    ROW(SCISENDBREAK, nullptr),
    ROW(SCICLOSE, nullptr),
    ROW(SETSCITIMEOUT, nullptr),
    ROW(MEMORYREAD, nullptr),
    ROW(MEMORYWRITE, nullptr),
    ROW(MEMORYBITWRITE, nullptr),
    ROW(GETBUSWIDTH, nullptr),
    ROW(WRITEREADSPIMULTIBYTE, nullptr),
};

#undef ROW

constexpr uint16_T kTableSize = sizeof kStandardPeripheralTable / sizeof kStandardPeripheralTable[0];

constexpr bool rowsAreInIdOrder() {
    for (uint16_T i = 0; i < kTableSize; ++i) {
        if (kStandardPeripheralTable[i].requestId != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsAreInIdOrder(), "standard-peripheral rows must be listed in id order");

}  // namespace

void standardPeripheralsInit(void) {}

const standardPeripheralEntry* findStandardPeripheral(uint16_T cmdID) {
    return cmdID < kTableSize ? &kStandardPeripheralTable[cmdID] : nullptr;
}

uint8_T standardPeripherals(uint16_T cmdID, uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                            uint32_T* peripheralDataSizeResponse, uint8_T* status) {
    const standardPeripheralEntry* entry = findStandardPeripheral(cmdID);
    if (entry == nullptr || entry->handler == nullptr) {
        return 1;
    }
    entry->handler(payloadBufferRx, payloadBufferTx, peripheralDataSizeResponse, status);
    return 0;
}
