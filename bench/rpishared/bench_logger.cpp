// What a diagnostic message costs while debug output is off. Every message builds a zklogger,
// which reads the "debug" setting from the settings file; beside it run the bare reads of the same
// file underneath (POSIX and iostream), and the cost of formatting when output is on.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>

#include "rpishared/configManager.h"
#include "rpishared/zklogger.h"
#include "zk/paths.h"

namespace {

namespace fs = std::filesystem;

// A sysroot with a settings file as the setup command leaves it.
class SettingsTree {
public:
    SettingsTree() {
        std::string pattern = (fs::temp_directory_path() / "zk-bench-XXXXXX").string();
        _root = mkdtemp(pattern.data());
        fs::create_directories(_root + "/etc/opt/zk");
        std::ofstream(settings()) << "\nname=lab-pi\n\ndeploy=enable\n\nmissinglibs=\n\n"
                                     "displayusername=joe\n\ndebug=disable\n";
        setenv(zk::kSysrootVariable, _root.c_str(), 1);
    }
    ~SettingsTree() {
        unsetenv(zk::kSysrootVariable);
        fs::remove_all(_root);
    }
    std::string settings() const { return _root + "/etc/opt/zk/raspi.config"; }

private:
    std::string _root;
};

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_DisabledMessage(benchmark::State& state) {
    SettingsTree tree;
    for (auto _ : state) {
        zkdebug::print(zklogger(), "set recv timeout to % for %\n", 10000, "request");
    }
}
BENCHMARK(BM_DisabledMessage);

void BM_DisabledMessageWithoutSettingsFile(benchmark::State& state) {
    SettingsTree tree;
    fs::remove(tree.settings());
    for (auto _ : state) {
        zkdebug::print(zklogger(), "set recv timeout to % for %\n", 10000, "request");
    }
}
BENCHMARK(BM_DisabledMessageWithoutSettingsFile);

void BM_ReadConfigDebug(benchmark::State& state) {
    SettingsTree tree;
    for (auto _ : state) {
        benchmark::DoNotOptimize(configManager("/etc/opt/zk").readConfig("debug"));
    }
}
BENCHMARK(BM_ReadConfigDebug);

// The floor underneath: one open, read and close of the same file.
void BM_BarePosixRead(benchmark::State& state) {
    SettingsTree tree;
    const std::string path = tree.settings();
    char buffer[4096];
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
        ::close(fd);
    }
}
BENCHMARK(BM_BarePosixRead);

void BM_BareIfstreamRead(benchmark::State& state) {
    SettingsTree tree;
    const std::string path = tree.settings();
    char buffer[4096];
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        in.read(buffer, sizeof buffer);
        benchmark::DoNotOptimize(in.gcount());
    }
}
BENCHMARK(BM_BareIfstreamRead);

// The same lookup done the obvious way: an iostream read and a regular-expression search.
void BM_IfstreamAndRegexLookup(benchmark::State& state) {
    SettingsTree tree;
    const std::regex entry("(debug=)(.*)", std::regex::ECMAScript);
    for (auto _ : state) {
        std::ifstream in(zk::systemPath("/etc/opt/zk/raspi.config"));
        std::stringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        std::smatch match;
        benchmark::DoNotOptimize(std::regex_search(text, match, entry) && match[2] == "enable");
    }
}
BENCHMARK(BM_IfstreamAndRegexLookup);

void BM_ConstructConfigManager(benchmark::State& state) {
    for (auto _ : state) {
        configManager store("/etc/opt/zk");
        benchmark::DoNotOptimize(&store);
    }
}
BENCHMARK(BM_ConstructConfigManager);

// With the switch already known: what print itself costs off and on.
void BM_PrintWithLoggerOff(benchmark::State& state) {
    NullBuffer sink;
    std::ostream out(&sink);
    const logger off{false, &out};
    for (auto _ : state) {
        zkdebug::print(off, "set recv timeout to % for %\n", 10000, "request");
    }
}
BENCHMARK(BM_PrintWithLoggerOff);

void BM_PrintWithLoggerOnToNullStream(benchmark::State& state) {
    NullBuffer sink;
    std::ostream out(&sink);
    const logger on{true, &out};
    for (auto _ : state) {
        zkdebug::print(on, "set recv timeout to % for %\n", 10000, "request");
    }
}
BENCHMARK(BM_PrintWithLoggerOnToNullStream);

}  // namespace

BENCHMARK_MAIN();
