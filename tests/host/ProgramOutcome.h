// How a program a test ran ended, and what it printed.
#pragma once

#include <sys/wait.h>

#include <string>

namespace hosttest {

struct Outcome {
    int status = -1;  // exit status, or -1 when a signal ended the program
    int signal = 0;
    std::string out;
    std::string err;

    // Takes the exit status or the signal from what waitpid answered for the program.
    void Ended(int waitStatus) {
        if (WIFEXITED(waitStatus)) status = WEXITSTATUS(waitStatus);
        if (WIFSIGNALED(waitStatus)) signal = WTERMSIG(waitStatus);
    }
};

}  // namespace hosttest
