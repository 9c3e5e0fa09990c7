// Discovery: remote hosts of the user ask on "/" + user + "/pi/discovery" with their version,
// every board of the user answers on "/" + user + "/pi/discovery_response".
#pragma once

#include <chrono>
#include <string>

#include "agent/ioConnection.h"
#include "agent/pubsubClient.h"

// "/" + user + "/pi/" + base: the discovery pair has no serial number.
std::string discoveryTopic(const std::string& user, const std::string& base);

// Answers one discovery message with serial + "&" + name + "&" + board version + "&" + code + ";".
// A message that is not a version is not answered.
void answerDiscovery(const std::string& topic, const std::string& message, const std::string& name,
                     pubsubClient& client, ioConnection& io,
                     std::chrono::system_clock::time_point sessionExpiry);
