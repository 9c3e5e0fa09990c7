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
bool notServed(int code) {
    zkdebug::print(zklogger(), "request % is not served by this agent\n", code);
    return true;
}

bool dispatch(int code, const requestContext& context, const std::string& payload) {
    switch (code) {
        case 4: return answerAvailability(context, payload);
        case 5: return openIoConnection(context);
        case 6: return closeIoConnection(context);
        case 7: return runShellCommand(context, payload);
        case 8: return forwardIoPacket(context, payload);
        case 9: return notServed(code);
        case 10: return setIoReceiveTimeout(context, payload);
        case 11: return notServed(code);
        case 12: return answerDeployStatus(context);
        case 13: return answerMissingLibs(context);
        case 14: return answerDisplayUserName(context);
        case 15: return notServed(code);
        case 16: return notServed(code);
        default:
            zkdebug::print(zklogger(), "unknown operation code: %\n", code);
            return true;
    }
}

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
    const requestContext context{name,  user, serial,        deployEnabled, missingLibs,
                                 displayUserName, client, io, sessionExpiry, buffer};
    if (dispatch(code, context, payload)) {
        std::cout.flush();
        std::fflush(stdout);
    }
}
