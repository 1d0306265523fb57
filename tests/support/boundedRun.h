#ifndef VELMORA_BOUNDED_RUN_H
#define VELMORA_BOUNDED_RUN_H

// Runs code that must not hang (a read that could block on a FIFO, a loader that could loop) in
// a child process, with its standard output in a file, and gives up on it after a while.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// True when the action finished within the seconds; its output then lands in *output.
inline bool finishesWithin(double seconds, const std::function<void()> &action, std::string *output) {
    char path[] = "/tmp/velmora-bounded-XXXXXX";
    int log = mkstemp(path);
    if (log < 0) {
        return false;
    }
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        dup2(log, STDOUT_FILENO);
        action();
        fflush(stdout);
        _exit(0);
    }
    close(log);
    int status = 0;
    bool finished = false;
    for (int waited = 0; waited < seconds * 100; waited++) {
        if (waitpid(child, &status, WNOHANG) == child) {
            finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            break;
        }
        usleep(10000);
    }
    if (!finished) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    FILE *file = fopen(path, "rb");
    output->clear();
    if (file != NULL) {
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0) {
            output->append(buffer, count);
        }
        fclose(file);
    }
    unlink(path);
    return finished;
}

#endif
