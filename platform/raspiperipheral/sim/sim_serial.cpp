// Simulated serial ports: what a port transmits waits on its line to be received, up to the line's
// capacity. Nothing arrives on its own, so a receive never has to wait.
#include "sim/sim_board.h"

namespace zk::peripheral::sim {
namespace {

class SimSerialPort : public SerialPort {
public:
    explicit SimSerialPort(SerialLine* line) : _line(line) { _line->pending.clear(); }

    ZK_SCI_Status_Type setFlowControl(bool) override { return ZK_SCI_SUCCESS; }
    ZK_SCI_Status_Type setBaudrate(uint32_t) override { return ZK_SCI_SUCCESS; }
    ZK_SCI_Status_Type setFrameFormat(uint8_t, uint8_t, uint8_t) override { return ZK_SCI_SUCCESS; }

    ZK_SCI_Status_Type receive(uint8_t* buffer, uint32_t length, uint32_t* received) override {
        uint32_t count = 0;
        while (count < length && !_line->pending.empty()) {
            buffer[count++] = _line->pending.front();
            _line->pending.pop_front();
        }
        *received = count;
        return ZK_SCI_SUCCESS;
    }

    // A transmit that does not fit is refused whole rather than cut, so nothing is lost unseen.
    ZK_SCI_Status_Type transmit(const uint8_t* buffer, uint32_t length) override {
        if (length > _line->capacity - _line->pending.size()) {
            return ZK_SCI_TX_BUSY;
        }
        _line->pending.insert(_line->pending.end(), buffer, buffer + length);
        return ZK_SCI_SUCCESS;
    }

    ZK_SCI_Status_Type lineStatus() override {
        return _line->pending.empty() ? ZK_SCI_DATA_NOT_AVAILABLE : ZK_SCI_SUCCESS;
    }

    ZK_SCI_Status_Type sendBreak() override { return ZK_SCI_SUCCESS; }

private:
    SerialLine* _line;
};

}  // namespace

std::unique_ptr<SerialPort> makeSimSerialPort(SerialLine* line) {
    return std::make_unique<SimSerialPort>(line);
}

}  // namespace zk::peripheral::sim
