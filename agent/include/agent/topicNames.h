// Base names of the agent's topics, each pair a question and its answer.
#pragma once

namespace topicName {

// Discovery alone is per user, not per board: "/" + user + "/pi/" + name.
inline constexpr const char* kDiscovery = "discovery";
inline constexpr const char* kDiscoveryResponse = "discovery_response";
inline constexpr const char* kHeartbeat = "heartbeat";
inline constexpr const char* kHeartbeatResponse = "heartbeat_response";
inline constexpr const char* kRequest = "request";
inline constexpr const char* kResponse = "response";
inline constexpr const char* kExtModeHost = "extmodehost";
inline constexpr const char* kExtModeTarget = "extmodetarget";

}  // namespace topicName
