// zkdemo-io --port N TOUR...: runs guided exchanges with a running zkioserver and prints them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "io_tour.h"

namespace {

// A std::map, so usage lists the names in sorted order.
const std::map<std::string, std::function<int(zk::demo::IoTour&)>> kTours = {
    {"core", zk::demo::coreTour},
    {"peripherals", zk::demo::peripheralTour},
};

int usage(const char* program) {
    fprintf(stderr, "Usage: %s --port N TOUR...\nTours:", program);
    for (const auto& [name, run] : kTours) {
        fprintf(stderr, " %s", name.c_str());
    }
    fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // At least one tour name must follow the port.
    if (argc < 4 || strcmp(argv[1], "--port") != 0) {
        return usage(argv[0]);
    }
    // atoi gives 0 for text that is not a number, which the range check then rejects.
    const int port = atoi(argv[2]);
    if (port <= 0 || port > 65535) {
        return usage(argv[0]);
    }
    zk::demo::IoTour tour(port);
    // Tours run in command-line order over one connection; an unknown name stops with usage after
    // the earlier tours have already run.
    for (int i = 3; i < argc; ++i) {
        auto found = kTours.find(argv[i]);
        if (found == kTours.end()) {
            fprintf(stderr, "unknown tour: %s\n", argv[i]);
            return usage(argv[0]);
        }
        // The tour's return value is ignored; only the failure count decides the exit status.
        found->second(tour);
    }
    if (tour.failures() > 0) {
        printf("%d step(s) failed\n", tour.failures());
        return 1;
    }
    return 0;
}
