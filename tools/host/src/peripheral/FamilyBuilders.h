// One builder per peripheral family; each reads the words after "<family> <verb>".
#pragma once

#include <string>

#include "../CommandWords.h"
#include "zk/host/PeripheralCommands.h"

namespace zk::host {

// Sizes of the IO server's handle maps: numbers beyond them are refused before sending.
constexpr uint32_t kPinCount = 50;
constexpr uint32_t kI2cBusCount = 2;
constexpr uint32_t kSpiBusCount = 2;
constexpr uint32_t kSerialIndexCount = 10;
// Longest read a friendly form asks for; raw requests can ask for more.
constexpr uint32_t kMaxReadCount = 65535;

PeripheralCommand buildPinCommand(CommandWords& words, const std::string& verb);
PeripheralCommand buildPwmCommand(CommandWords& words, const std::string& verb);
PeripheralCommand buildI2cCommand(CommandWords& words, const std::string& verb);
PeripheralCommand buildSpiCommand(CommandWords& words, const std::string& verb);
PeripheralCommand buildSerialCommand(CommandWords& words, const std::string& verb);

// Starts a command of `family` for request `requestId`; `what` names it in messages.
PeripheralCommand startCommand(PeripheralCommand::Family family, uint16_t requestId,
                               std::string what);

// Bytes as people read them: "2A 2B".
std::string readableHex(const io::Bytes& bytes);

[[noreturn]] void unknownVerb(const std::string& family, const std::string& verb,
                              const char* verbs);

}  // namespace zk::host
