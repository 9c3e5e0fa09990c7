// The standard-peripheral table: adding a handler is filling its row.
#include "IO_standardperipherals.h"

#include "IO_requestIds.h"
#include "IO_wrapperDigitalIO.h"
#include "IO_wrapperI2C.h"
#include "IO_wrapperPWM.h"
#include "IO_wrapperSCI.h"
#include "IO_wrapperSPI.h"
#include "zk/raspiperipheral_board.h"

namespace {

// Each row is an id paired with its handler; the macro is undefined right after the table.
#define ROW(id, handler) {id, handler}

// Rows in id order (the index equals the id); analog inputs, memory access and add-ons are not
// served by this board.
constexpr standardPeripheralEntry kStandardPeripheralTable[] = {
    ROW(CONFIGUREDIGITALPIN, configureDigitalPin),
    ROW(WRITEDIGITALPIN, writeDigitalPin),
    ROW(READDIGITALPIN, readDigitalPin),
    ROW(UNCONFIGUREDIGITALPIN, unconfigureDigitalPin),
    ROW(ENABLEI2C, enableI2C),
    ROW(DISABLEI2C, disableI2C),
    ROW(SCANI2CBUS, scanI2CBus),
    ROW(OPENI2CBUS, openI2CBus),
    ROW(RAWI2CWRITE, rawI2CWrite),
    ROW(RAWI2CREAD, rawI2CRead),
    ROW(REGISTERI2CREAD, registerI2CRead),
    ROW(REGISTERI2CWRITE, registerI2CWrite),
    ROW(CLOSEI2CBUS, closeI2CBus),
    ROW(SETI2CBUSSPEED, setI2CFrequency),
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
    ROW(CONFIGUREPWMPIN, configurePWMPin),
    ROW(STARTPWM, startPWM),
    ROW(SETDUTYCYCLE, setDutyCycle),
    ROW(SETFREQUENCY, setFrequency),
    ROW(DISABLEPWMNOTIFICATION, disablePWMNotification),
    ROW(ENABLEPWMNOTIFICATION, enablePWMNotification),
    ROW(SETPWMOUTPUTTOIDLE, setPWMOutputToIdle),
    ROW(GETPWMOUTPUTSTATUS, getPWMOutputState),
    ROW(STOPPWM, stopPWM),
    ROW(UNCONFIGUREPWMPIN, unconfigurePWMPin),
    ROW(ENABLESPI, enableSPI),
    ROW(DISABLESPI, disableSPI),
    ROW(OPENSPI, openSPI),
    ROW(SETFORMATSPI, setFormatSPI),
    ROW(SETBUSSPEEDSPI, setBusSpeedSPI),
    ROW(WRITEREADSPI, writeReadSPI),
    ROW(CLOSESPI, closeSPI),
    ROW(RESETALLDIGITALPINS, resetDigitalPins),
    ROW(RESETALLANALOGPINS, nullptr),
    ROW(RESETALLPWMPINS, resetPWMPins),
    ROW(ADDON, nullptr),
    ROW(OPENSCIBUS, openSCIBus),
    ROW(CONFIGURESCIHARDWAREFLOWCONTROL, configureSCIHardwareFlowControl),
    ROW(SETSCIBAUDRATE, setSCIBaudrate),
    ROW(SETSCIFRAMEFORMAT, setSCIFrameFormat),
    ROW(SCIRECEIVE, sciReceive),
    ROW(SCITRASMIT, sciTrasmit),
    ROW(GETSCISTATUS, getSCIStatus),
    ROW(SCISENDBREAK, sciSendBreak),
    ROW(SCICLOSE, sciClose),
    ROW(SETSCITIMEOUT, nullptr),
    ROW(MEMORYREAD, nullptr),
    ROW(MEMORYWRITE, nullptr),
    ROW(MEMORYBITWRITE, nullptr),
    ROW(GETBUSWIDTH, nullptr),
    ROW(WRITEREADSPIMULTIBYTE, multiByteWriteReadSPI),
};

#undef ROW

// Ids from this count upward have no row.
constexpr uint16_T kTableSize = sizeof kStandardPeripheralTable / sizeof kStandardPeripheralTable[0];

// findStandardPeripheral indexes the table directly by id, which is only right while each row's id
// equals its position. A row inserted out of place shifts all the rows after it, so the build
// fails.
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

// The board is chosen now rather than on the first request, so its notice comes at start-up.
void standardPeripheralsInit(void) {
    zk::peripheral::selectBoardFromEnvironment();
}

const standardPeripheralEntry* findStandardPeripheral(uint16_T cmdID) {
    // Ids past the end give null instead of reading beyond the array.
    return cmdID < kTableSize ? &kStandardPeripheralTable[cmdID] : nullptr;
}

uint8_T standardPeripherals(uint16_T cmdID, uint8_T* payloadBufferRx, uint8_T* payloadBufferTx,
                            uint32_T* peripheralDataSizeResponse, uint8_T* status) {
    const standardPeripheralEntry* entry = findStandardPeripheral(cmdID);
    // An id past the table and a row with a null handler are both reported as unserved with 1.
    if (entry == nullptr || entry->handler == nullptr) {
        return 1;
    }
    // The handler reads the request from payloadBufferRx and writes its answer into
    // payloadBufferTx. The digital handlers append at the current *peripheralDataSizeResponse and
    // advance it. They also set the status byte themselves.
    entry->handler(payloadBufferRx, payloadBufferTx, peripheralDataSizeResponse, status);
    return 0;
}
