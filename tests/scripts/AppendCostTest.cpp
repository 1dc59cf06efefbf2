// Building a long string with s = s + t costs in proportion to what is appended: what the host
// copies for the string per append does not grow with the length the string has reached. The
// cost is counted, not timed (bench_script's AppendToString row times it): the bytes copied into
// new string records and those the record's storage held each time it grew. A copy of the whole
// string per append would make 80,000 appends copy about eight times per append what 10,000 do,
// and storage grown for every append would grow eight times as often.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Checker.h"
#include "HostClasses.h"
#include "Interpreter.h"
#include "Parser.h"

namespace {

struct Cost {
    double bytesPerAppend = 0;  // copied into new records and held by storage that grew
    uint64_t growths = 0;       // times the storage grew
};

Cost CostOf(long appends) {
    host::Host &host = host::Host::Instance();
    tkvscript::Script script = tkvscript::ParseScript("Dim s As String\n"
                                                      "For i As Integer = 1 To " + std::to_string(appends) + "\n"
                                                      "  s = s + \"text \"\n"
                                                      "Next\n"
                                                      "If Len(s) <> " + std::to_string(appends * 5) + " Then Print \"short\"\n");
    tkvscript::CheckScript(script, host);
    tkvscript::Interpreter interpreter(host, stdout);
    host::Host::StringCopies before = host.StringCopyCounts();
    interpreter.Run(script);
    host::Host::StringCopies after = host.StringCopyCounts();
    Cost cost;
    uint64_t bytes = (after.bytesCopied - before.bytesCopied) + (after.bytesMoved - before.bytesMoved);
    cost.bytesPerAppend = static_cast<double>(bytes) / static_cast<double>(appends);
    cost.growths = after.growths - before.growths;
    return cost;
}

TEST(AppendCost, AnAppendCostsTheSameWhateverTheLengthReached) {
    tkvscript::RegisterHostClasses(host::Host::Instance());
    Cost small = CostOf(10000), large = CostOf(80000);
    EXPECT_GT(small.growths, 0u) << "the string grew in its own record";
    EXPECT_LE(large.bytesPerAppend, 1.2 * small.bytesPerAppend)
        << "bytes copied per append: " << small.bytesPerAppend << " at 10,000, " << large.bytesPerAppend << " at 80,000";
    // Storage that doubles grows three times more for eight times the appends.
    EXPECT_LE(large.growths, small.growths + 4) << small.growths << " growths at 10,000, " << large.growths << " at 80,000";
    EXPECT_EQ(host::Host::Instance().LiveStrings(), 0) << "the strings were given back";
}

}  // namespace
