// Flat-memory checks of scripts: tkvhost runs a short and a long version of one loop, each in a
// process of its own, and the test compares the peak resident memory of the two processes.
// Peak memory is compared, never time. TKVHOST names the tkvhost to run.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace tkvtest {

struct ScriptRun {
    int status = -1;
    long peakKilobytes = 0;
    std::string out;  // what the script printed
};

// Runs `tkvhost run [--check-leaks] path`, its standard output kept beside the script.
inline ScriptRun RunScriptMeasured(const std::string &path, bool checkLeaks) {
    const std::string outPath = path + ".out";
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(outPath.c_str(), "w", stdout)) _exit(125);
        if (checkLeaks)
            execl(TKVHOST, TKVHOST, "run", "--check-leaks", path.c_str(), static_cast<char *>(nullptr));
        else
            execl(TKVHOST, TKVHOST, "run", path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    std::ifstream in(outPath);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss, out};
}

struct ShortAndLong {
    ScriptRun shorter, longer;
};

// Writes both scripts into a fresh folder, runs them one after the other and removes the folder.
// Both runs report status -1 when no folder can be made.
inline ShortAndLong RunShortAndLong(const std::string &shortSource, const std::string &longSource,
                                    bool checkLeaks = false) {
    char pattern[] = "/tmp/tkv-peak-XXXXXX";
    if (!mkdtemp(pattern)) return {};
    const std::string dir = pattern;
    std::ofstream(dir + "/short.rbs") << shortSource;
    std::ofstream(dir + "/long.rbs") << longSource;
    ShortAndLong runs{RunScriptMeasured(dir + "/short.rbs", checkLeaks), RunScriptMeasured(dir + "/long.rbs", checkLeaks)};
    std::filesystem::remove_all(dir);
    return runs;
}

// Both runs ended well, and the long one peaked within 1.2 times the short one (printed, with the
// sizes named, for the log).
inline void ExpectFlatPeak(const ShortAndLong &runs, const char *shortSize, const char *longSize) {
    ASSERT_EQ(runs.shorter.status, 0) << runs.shorter.out;
    ASSERT_EQ(runs.longer.status, 0) << runs.longer.out;
    std::printf("peak resident memory: %ld KB for %s, %ld KB for %s\n", runs.shorter.peakKilobytes, shortSize,
                runs.longer.peakKilobytes, longSize);
    EXPECT_LE(runs.longer.peakKilobytes, runs.shorter.peakKilobytes * 12 / 10);
}

}  // namespace tkvtest
