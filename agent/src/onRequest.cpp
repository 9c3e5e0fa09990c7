// Decoding a request message and dispatching it by its code.
#include "agent/onRequest.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "requestActions.h"
#include "rpishared/zklogger.h"

namespace {

// Requests that belong to services this agent does not run: the host gets no answer, as for any
// request the board cannot serve.
bool notServed(const requestContext&, const std::string&) {
    zkdebug::print(zklogger(), "request is not served by this agent\n");
    return true;
}

// Indexed by the request code; codes without an action are unknown.
constexpr requestAction kActions[] = {
    nullptr,                // 00
    nullptr,                // 01
    nullptr,                // 02
    nullptr,                // 03
    answerAvailability,     // 04
    openIoConnection,       // 05
    closeIoConnection,      // 06
    runShellCommand,        // 07
    forwardIoPacket,        // 08
    notServed,              // 09 upload to the cloud drive
    setIoReceiveTimeout,    // 10
    notServed,              // 11 download from the cloud drive
    answerDeployStatus,     // 12
    answerMissingLibs,      // 13
    answerDisplayUserName,  // 14
    notServed,              // 15 start the external-mode bridge
    notServed,              // 16 stop the external-mode bridge
};
constexpr int kActionCount = static_cast<int>(sizeof kActions / sizeof kActions[0]);

}  // namespace

void onRequest(std::string& topic, std::string& message, std::string& name, std::string& user,
               std::string& serial, bool deployEnabled, std::string& missingLibs,
               std::string& displayUserName, pubsubClient& client, ioConnection& io,
               std::chrono::system_clock::time_point& sessionExpiry,
               std::unique_ptr<unsigned char[]>& buffer) {
    zkdebug::print(zklogger(), "\nrequest handler called topic = ||%||, message = ||%\n", topic,
                   message);
    if (message.size() < 2) {
        return;
    }
    const std::string codeText = message.substr(0, 2);
    int code = 0;
    try {
        code = std::stoi(codeText);
    } catch (const std::exception&) {
        zkdebug::print(zklogger(), "Invalid opcode string: %\n", codeText);
        return;
    }
    const std::string payload = message.substr(2);
    const requestContext context{
        name,   user, serial,        deployEnabled, missingLibs, displayUserName,
        client, io,   sessionExpiry, buffer};
    const requestAction action = code >= 0 && code < kActionCount ? kActions[code] : nullptr;
    if (action == nullptr) {
        zkdebug::print(zklogger(), "unknown operation code: %\n", code);
        std::cout.flush();
        std::fflush(stdout);
        return;
    }
    if (action(context, payload)) {
        std::cout.flush();
        std::fflush(stdout);
    }
}
