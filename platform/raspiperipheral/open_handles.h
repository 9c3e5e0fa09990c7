// The handles the library has handed out, and the one lock that guards them and the board.
// A handle is a number drawn once per process and never reused, whatever the family, so a closed
// handle stays refused even when its memory is handed out again, and a handle of one family is
// never taken for one of another. Only entries found here are ever dereferenced.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "backend.h"
#include "zk/raspiperipheral_board.h"

namespace zk::peripheral {

// The next handle number; called with the library's lock held.
ZK_Handle_Type nextHandle();

template <typename T>
class HandleRegistry {
public:
    ZK_Handle_Type add(std::unique_ptr<T> entry) {
        const ZK_Handle_Type handle = nextHandle();
        _entries[handle] = std::move(entry);
        return handle;
    }
    T* find(ZK_Handle_Type handle) const {
        const auto it = _entries.find(handle);
        return it == _entries.end() ? nullptr : it->second.get();
    }
    std::unique_ptr<T> take(ZK_Handle_Type handle) {
        const auto it = _entries.find(handle);
        if (it == _entries.end()) {
            return nullptr;
        }
        std::unique_ptr<T> entry = std::move(it->second);
        _entries.erase(it);
        return entry;
    }
    void clear() { _entries.clear(); }

private:
    std::map<ZK_Handle_Type, std::unique_ptr<T>> _entries;
};

struct OpenI2c {
    std::unique_ptr<I2cBus> bus;
    uint32_t speedHz = 100000;
};

struct OpenSpi {
    std::unique_ptr<SpiDevice> device;
    uint32_t bus = 0;
};

struct OpenHandles {
    HandleRegistry<OpenI2c> i2c;
    HandleRegistry<OpenSpi> spi;
    HandleRegistry<SerialPort> serial;
};

// Every driver operation holds this lock for its whole run.
std::unique_lock<std::mutex> lockLibrary();
// Valid while the lock is held.
OpenHandles& openHandles();

// Backend factories (linux/linux_board.cpp, sim/sim_board.cpp).
std::unique_ptr<Board> makeLinuxBoard();
std::unique_ptr<Board> makeSimBoard(const SimBoardConfig& config);

}  // namespace zk::peripheral
