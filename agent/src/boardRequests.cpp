// Requests answered from the board's own state: availability and version, shell commands, and
// the settings read at start-up.
#include <mutex>

#include "agent/discoveryStatus.h"
#include "requestActions.h"
#include "rpishared/shellCommand.h"
#include "rpishared/zklogger.h"
#include "rpishared/zkversion.h"

bool answerAvailability(const requestContext& context, const std::string& payload) {
    bool open = false;
    {
        // The IO state is copied under the mutex and the lock released before sendString. The
        // publish, which may wait up to a second, therefore never holds up IO requests.
        std::lock_guard<std::mutex> lock(context.io._mutex);
        open = context.io.isConnected();
    }
    const std::string status = discoveryStatus(payload, context.sessionExpiry, open);
    // Answered also when the version was not understood: the host then sees an empty status.
    context.client.sendString(context.name + "&" + status + "&" + zkversion::getString());
    return true;
}

bool runShellCommand(const requestContext& context, const std::string& payload) {
    const shellCommand command(context.deployEnabled);
    // verify judges the payload against the deploy setting passed to shellCommand. A refused
    // command is still answered, with the text "unsupported command".
    if (!command.verify(payload)) {
        zkdebug::print(zklogger(), "!!!!Unsupported command received!!!!\n");
        context.client.sendString("unsupported command");
        return true;
    }
    context.client.sendString(command.execute(payload));
    return true;
}

bool answerDeployStatus(const requestContext& context, const std::string&) {
    zkdebug::print(zklogger(), "deploy status %\n", context.deployEnabled ? 1 : 0);
    // Sent as a single byte, 1 or 0, which sendByte publishes as "b" plus Base64. The other
    // settings go out as "s" text.
    context.client.sendByte(context.deployEnabled ? 1 : 0);
    return true;
}

bool answerMissingLibs(const requestContext& context, const std::string&) {
    zkdebug::print(zklogger(), "missing libs: %\n", context.missingLibs);
    context.client.sendString(context.missingLibs);
    return true;
}

bool answerDisplayUserName(const requestContext& context, const std::string&) {
    zkdebug::print(zklogger(), "display user name: %\n", context.displayUserName);
    context.client.sendString(context.displayUserName);
    return true;
}
