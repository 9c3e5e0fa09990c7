// The choice of board (real buses or simulated) and the state every driver operation shares.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "open_handles.h"
#include "zk/paths.h"
#include "zk/raspiperipheral_board.h"

namespace zk::peripheral {
namespace {

// One lock guards the handle tables, the board and boardKind; every operation takes it through
// lockLibrary.
std::mutex libraryMutex;
OpenHandles handles;
std::unique_ptr<Board> board;
// Only the kind reported before any board exists; each replaceBoard sets it.
BoardKind boardKind = BoardKind::Sim;

bool deviceTreeNamesRaspberryPi() {
    std::ifstream model(zk::systemPath("/proc/device-tree/model"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(model)), std::istreambuf_iterator<char>());
    // A missing or unreadable model file reads as empty text, so the answer is false and the
    // simulated board is served.
    return text.find("Raspberry Pi") != std::string::npos;
}

SimBoardConfig simConfigFromEnvironment() {
    SimBoardConfig config;
    // The description path is used as given, not through systemPath.
    const char* path = std::getenv("ZK_SIM_BOARD");
    if (path == nullptr || *path == '\0') {
        return config;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fprintf(stderr,
                "zkraspiperipheral: cannot read the board description %s; using the "
                "standard simulated board\n",
                path);
        return config;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    // A bad description is only reported; the simulated board is still built from `config`.
    if (!parseSimBoardConfig(text.str(), &config, &error)) {
        fprintf(stderr, "zkraspiperipheral: %s: %s; using the standard simulated board\n", path,
                error.c_str());
    }
    return config;
}

void replaceBoard(std::unique_ptr<Board> next, BoardKind kind) {
    // Handles may refer to their board's state, so they go before it.
    handles.i2c.clear();
    // All three tables are emptied before the old board is released, since open handles may point
    // into its state.
    handles.spi.clear();
    handles.serial.clear();
    board = std::move(next);
    boardKind = kind;
}

// Called with the lock held.
void chooseFromEnvironment() {
    // Once chosen, a board stays until useSimulatedBoard or useLinuxBoard replaces it; the
    // environment is read only for the first choice.
    if (board) {
        return;
    }
    const char* requested = std::getenv("ZK_BOARD");
    const std::string choice = requested == nullptr ? "" : requested;
    if (choice == "linux") {
        replaceBoard(makeLinuxBoard(), BoardKind::Linux);
        return;
    }
    if (choice == "sim") {
        replaceBoard(makeSimBoard(simConfigFromEnvironment()), BoardKind::Sim);
        return;
    }
    // An unknown value is reported and falls through to the device-tree test, as if ZK_BOARD were
    // unset.
    if (!choice.empty()) {
        fprintf(stderr,
                "zkraspiperipheral: ZK_BOARD=%s is neither linux nor sim; choosing by "
                "the device tree\n",
                choice.c_str());
    }
    if (deviceTreeNamesRaspberryPi()) {
        replaceBoard(makeLinuxBoard(), BoardKind::Linux);
        return;
    }
    fprintf(stderr,
            "zkraspiperipheral: no Raspberry Pi found, serving the simulated board "
            "(ZK_BOARD=linux|sim chooses)\n");
    replaceBoard(makeSimBoard(simConfigFromEnvironment()), BoardKind::Sim);
}

}  // namespace

ZK_Handle_Type nextHandle() {
    static uintptr_t next = 0;
    // Pre-increment makes the first handle 1, so no handle is ever null, which the contract
    // reserves for failure; values are not reused within the process.
    return reinterpret_cast<ZK_Handle_Type>(++next);
}

std::unique_lock<std::mutex> lockLibrary() {
    return std::unique_lock<std::mutex>(libraryMutex);
}

OpenHandles& openHandles() {
    return handles;
}

Board& currentBoard() {
    // The caller must already hold the lock; this takes none itself.
    chooseFromEnvironment();
    return *board;
}

BoardKind selectBoardFromEnvironment() {
    auto lock = lockLibrary();
    chooseFromEnvironment();
    return boardKind;
}

BoardKind currentBoardKind() {
    // Asking for the kind also makes the first choice when none has been made yet.
    return selectBoardFromEnvironment();
}

void useSimulatedBoard(const SimBoardConfig& config) {
    auto lock = lockLibrary();
    // Replacing the board drops every open I2C, SPI and serial handle; later calls with them are
    // refused as unknown.
    replaceBoard(makeSimBoard(config), BoardKind::Sim);
}

void useLinuxBoard() {
    auto lock = lockLibrary();
    replaceBoard(makeLinuxBoard(), BoardKind::Linux);
}

}  // namespace zk::peripheral
