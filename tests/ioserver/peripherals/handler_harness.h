// Serving standard-peripheral requests in-process, the way the server loop does, against a fresh
// simulated board; and the recording stand-ins for the pigpio commands.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zktest/temp_dir.h"

namespace periph {

using Bytes = std::vector<uint8_t>;

// Request data, built field by field, little-endian.
class Data {
public:
    Data& u8(uint8_t v);
    Data& u16(uint16_t v);
    Data& u32(uint32_t v);
    Data& f32(float v);
    Data& bytes(const Bytes& b);
    Data& text(const std::string& s);
    operator const Bytes&() const { return _bytes; }
    const Bytes& get() const { return _bytes; }

private:
    Bytes _bytes;
};

struct Answer {
    bool served = false;
    uint8_t status = 0;
    Bytes data;
};

// One request through processRequest, with the status left by the previous request as it stands.
Answer serve(uint16_t requestId, const Bytes& data);

// One step of a scripted exchange: the request, and the status and data it must be answered with.
struct Step {
    const char* what;
    uint16_t requestId;
    Bytes data;
    uint8_t status;
    Bytes reply;
};
void runSteps(const std::vector<Step>& steps);

// A fresh standard simulated board and empty handle maps.
void freshBoard();

// Puts the stand-ins for pigs, pigpiod, pgrep and sudo first on PATH for the life of the object,
// recording into a directory of their own.
class StandIns {
public:
    StandIns();
    ~StandIns();
    // The command lines run so far, in order.
    std::vector<std::string> commands() const;
    void forget() const;
    // Command prefixes that exit with status 1 from now on (comma-separated).
    void failing(const std::string& prefixes) const;
    // Marks the daemon as running, as if started before.
    void daemonRunning() const;

private:
    zktest::TempDir _dir;
    std::string _oldPath;
};

class PeripheralTest : public ::testing::Test {
protected:
    void SetUp() override { freshBoard(); }
};

}  // namespace periph
