// Scripts run by tkvhost in a process of its own, with what each should print, exit with, and
// the one "FILE:LINE:COLUMN: error:" line it should end with when it fails.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramOutcome.h"

namespace hosttest {

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs tkvhost on the script with neither bundle (and `option`, when given); a run that has not
// ended after `seconds` is killed (and reads as ended by SIGALRM).
inline Outcome RunScript(const std::string &path, unsigned seconds = 60, const char *option = nullptr) {
    const std::string out = path + ".out", err = path + ".err";
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(125);
        setenv("LSAN_OPTIONS", "print_suppressions=0:suppressions=" TKV_LSAN_SUPPRESSIONS, 1);
        alarm(seconds);
        if (option)
            execl(TKVHOST, TKVHOST, "run", "--no-plugin", "--no-sibling", option, path.c_str(), static_cast<char *>(nullptr));
        else
            execl(TKVHOST, TKVHOST, "run", "--no-plugin", "--no-sibling", path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.Ended(status);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
}

inline std::string Repeated(const std::string &text, size_t times) {
    std::string all;
    all.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) all += text;
    return all;
}

struct Case {
    const char *what;
    std::string script;
    int status;
    std::string out;    // expected standard output
    int line = 0;       // expected error place, when status is 1
    size_t column = 0;
    std::string error{};  // expected error text
};

class ScriptRuns : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tkv-limits-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void Expect(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const std::string path = dir_ + "/" + std::to_string(++scripts_) + ".rbs";
            std::ofstream(path, std::ios::binary) << c.script;
            Outcome o = RunScript(path);
            EXPECT_EQ(o.signal, 0) << (o.signal == SIGALRM ? "did not end in time" : "ended by a signal");
            EXPECT_EQ(o.status, c.status) << o.err.substr(0, 400);
            EXPECT_EQ(o.out, c.out);
            const std::string error = c.status == 1 ? path + ":" + std::to_string(c.line) + ":" +
                                                          std::to_string(c.column) + ": error: " + c.error + "\n"
                                                    : "";
            EXPECT_EQ(o.err.substr(0, 2000), error);
        }
    }

    std::string dir_;
    int scripts_ = 0;
};

}  // namespace hosttest
