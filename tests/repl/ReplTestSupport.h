// The host with the sibling bundle and the plug-in loaded, once per process, as tkvhost repl
// loads them; and an output stream whose text a test reads back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ScriptCommand.h"

namespace tkvtest {

inline void LoadBundlesOnce() {
    static bool loaded = [] {
        tkvscript::HostOptions options;
        options.plugin = TKV_COCOA_BUNDLE;
        options.sibling = TKV_SIBLINGS_BUNDLE;
        return tkvscript::PrepareHost(options, "repl_tests");
    }();
    ASSERT_TRUE(loaded);
}

class CapturedStream {
public:
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file_); }
    CapturedStream(const CapturedStream &) = delete;
    CapturedStream &operator=(const CapturedStream &) = delete;

    std::FILE *File() { return file_; }
    // Everything written so far; the stream is emptied.
    std::string Take() {
        std::fflush(file_);
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
        std::rewind(file_);
        if (ftruncate(fileno(file_), 0) != 0) ADD_FAILURE() << "cannot empty the captured stream";
        return text;
    }

private:
    std::FILE *file_;
};

}  // namespace tkvtest
