// Forked children with their standard output captured.
#include "childProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace zktest {

ChildResult runInChild(const std::function<void()>& body) {
    // Whatever is buffered would otherwise be written twice, once by each process.
    std::cout.flush();
    std::fflush(nullptr);
    int ends[2];
    if (pipe(ends) != 0) {
        return {-2, "pipe failed"};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        body();
        std::cout.flush();
        _exit(kReturned);
    }
    close(ends[1]);
    ChildResult result{-2, ""};
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0) {
            break;
        }
        result.output.append(chunk, static_cast<size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace zktest
