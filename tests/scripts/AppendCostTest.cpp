// Building a long string with s = s + t costs time in proportion to what is appended: the cost
// of one append does not grow with the length the string has reached. Each size runs several
// times and the fastest run counts, so that a busy machine slows neither size alone; a copy of
// the whole string per append would make 80,000 appends cost about eight times per append what
// 10,000 do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "Checker.h"
#include "HostClasses.h"
#include "Interpreter.h"
#include "Parser.h"

namespace {

double SecondsPerAppend(long appends) {
    host::Host &host = host::Host::Instance();
    tkvscript::Script script = tkvscript::ParseScript("Dim s As String\n"
                                                      "For i As Integer = 1 To " + std::to_string(appends) + "\n"
                                                      "  s = s + \"text \"\n"
                                                      "Next\n"
                                                      "If Len(s) <> " + std::to_string(appends * 5) + " Then Print \"short\"\n");
    tkvscript::CheckScript(script, host);
    double fastest = 1e9;
    for (int run = 0; run < 5; ++run) {
        tkvscript::Interpreter interpreter(host, stdout);
        auto start = std::chrono::steady_clock::now();
        interpreter.Run(script);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, took.count());
    }
    return fastest / static_cast<double>(appends);
}

TEST(AppendCost, AnAppendCostsTheSameWhateverTheLengthReached) {
    tkvscript::RegisterHostClasses(host::Host::Instance());
    double small = SecondsPerAppend(10000), large = SecondsPerAppend(80000);
    // The bench (bench_script, AppendToString) holds this to 1.2x; here the bound leaves room
    // for a loaded machine and the sanitizers, far below what copying would cost.
    EXPECT_LT(large / small, 2.0) << "per append: " << small * 1e9 << " ns at 10,000, " << large * 1e9
                                  << " ns at 80,000";
    EXPECT_EQ(host::Host::Instance().LiveStrings(), 0) << "the strings were given back";
}

}  // namespace
