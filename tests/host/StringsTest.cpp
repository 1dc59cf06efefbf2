// Host strings: the record layout plug-ins read, building, tagging, reference counts, and
// conversions between encodings.
#include <cstring>
#include <string>
#include <vector>

#include "../../host/DeadBlocks.h"
#include "HostTestSupport.h"
#include "tkvhost/Conversions.h"

namespace {

using hosttest::Entry;
using hosttest::HostTest;
using host::Value;

const REALstringRecord &Record(REALstring s) { return *reinterpret_cast<const REALstringRecord *>(s); }
std::string Bytes(REALstring s) {
    return std::string(reinterpret_cast<const char *>(Record(s).storage) + 1, static_cast<size_t>(Record(s).length));
}

TEST_F(HostTest, StringRecordHasTheLayoutPluginsRead) {
    Value s = host.String("h\xC3\xA9llo");
    const auto *words = reinterpret_cast<const uint32_t *>(s.AsString());
    const auto *storage = reinterpret_cast<const unsigned char *>(words[1]);  // offset 4
    EXPECT_EQ(words[3], 6u);                                                  // offset 12: bytes
    EXPECT_EQ(words[4], host::kEncodingUTF8);                                 // offset 16: tag
    EXPECT_EQ(std::memcmp(storage + 1, "h\xC3\xA9llo", 6), 0) << "text begins at storage + 1";
    EXPECT_EQ(storage[7], 0) << "a zero byte follows the text";
    EXPECT_EQ(words[0], 1u) << "one reference";
}

TEST_F(HostTest, BuildStringCopiesBytesTagsThemRawAndKeepsEmbeddedZeros) {
    auto build = Entry<REALBuildStringProc>("REALBuildString");
    auto setEncoding = Entry<REALSetStringEncodingProc>("REALSetStringEncoding");
    char source[] = {'a', '\0', 'b'};
    Value s = Value::AdoptString(build(source, 3));
    source[0] = 'X';
    EXPECT_EQ(Bytes(s.AsString()), std::string("a\0b", 3));
    EXPECT_EQ(Record(s.AsString()).encoding, host::kEncodingRaw);
    setEncoding(s.AsString(), host::kEncodingASCII);
    EXPECT_EQ(Record(s.AsString()).encoding, host::kEncodingASCII);
    Value empty = Value::AdoptString(build(nullptr, 0));
    EXPECT_EQ(Record(empty.AsString()).length, 0);
    EXPECT_EQ(Record(empty.AsString()).storage[1], 0);
    size_t errors = host.EntryErrorCount();
    EXPECT_EQ(build("abc", -1), nullptr);
    EXPECT_EQ(build(nullptr, 4), nullptr);
    EXPECT_EQ(host.EntryErrorCount(), errors + 2);
}

TEST_F(HostTest, StringReferencesAreCountedAndTheLastUnlockFrees) {
    auto lock = Entry<REALLockStringProc>("REALLockString");
    auto unlock = Entry<REALUnlockStringProc>("REALUnlockString");
    REALstring raw;
    {
        Value s = host.String("counted");
        raw = s.AsString();
        lock(raw);
        EXPECT_EQ(host.RefCount(raw), 2);
        Value copy = s;
        EXPECT_EQ(host.RefCount(raw), 3);
        unlock(raw);
        host.LockString(raw);
        EXPECT_EQ(host.RefCount(raw), 3);
        host.UnlockString(raw);
    }
    EXPECT_EQ(host.LiveStrings(), baseStrings);
    size_t errors = host.EntryErrorCount();
    unlock(raw);  // already freed: reported, not touched
    EXPECT_EQ(host.EntryErrorCount(), errors + 1);
    lock(nullptr);  // nil is the empty string: nothing to count
    unlock(nullptr);
    EXPECT_EQ(host.EntryErrorCount(), errors + 1);
}

struct ConversionCase {
    const char *what;
    std::string bytes;
    uint32_t from;
    uint32_t to;
    bool converts;
    std::string expected;
};

void PrintTo(const ConversionCase &c, std::ostream *os) { *os << c.what; }

class Conversion : public HostTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(Conversion, ConvertStringMakesANewStringInTheTargetEncoding) {
    const ConversionCase &c = GetParam();
    auto convert = Entry<REALConvertStringProc>("REALConvertString");
    Value source = host.BuildString(c.bytes, c.from);
    Value result = Value::AdoptString(convert(source.AsString(), c.to));
    if (!c.converts) {
        EXPECT_TRUE(result.IsNil()) << "converted to " << Bytes(result.AsString());
        return;
    }
    ASSERT_FALSE(result.IsNil());
    EXPECT_NE(result.AsString(), source.AsString());
    EXPECT_EQ(Bytes(result.AsString()), c.expected);
    EXPECT_EQ(Record(result.AsString()).encoding, c.to);
    EXPECT_EQ(Bytes(source.AsString()), c.bytes) << "the source is left as it was";
}

const std::string kEAcuteUTF8 = "\xC3\xA9";
INSTANTIATE_TEST_SUITE_P(
    Encodings, Conversion,
    ::testing::Values(
        ConversionCase{"utf8 to mac roman", "caf" + kEAcuteUTF8, host::kEncodingUTF8, host::kEncodingMacRoman, true, "caf\x8E"},
        ConversionCase{"utf8 to windows latin 1", kEAcuteUTF8, host::kEncodingUTF8, host::kEncodingWindowsLatin1, true, "\xE9"},
        ConversionCase{"utf8 to iso latin 1", kEAcuteUTF8, host::kEncodingUTF8, host::kEncodingISOLatin1, true, "\xE9"},
        ConversionCase{"utf8 to utf16le", "A" + kEAcuteUTF8, host::kEncodingUTF8, host::kEncodingUTF16, true,
                       std::string("A\0\xE9\0", 4)},
        ConversionCase{"utf8 to utf32le", "A", host::kEncodingUTF8, host::kEncodingUTF32, true, std::string("A\0\0\0", 4)},
        ConversionCase{"mac roman to utf8", "\x8E", host::kEncodingMacRoman, host::kEncodingUTF8, true, kEAcuteUTF8},
        ConversionCase{"raw bytes read as mac roman", "\x8E", host::kEncodingRaw, host::kEncodingUTF8, true, kEAcuteUTF8},
        ConversionCase{"windows 1252 euro", "\x80", host::kEncodingWindowsLatin1, host::kEncodingUTF8, true, "\xE2\x82\xAC"},
        ConversionCase{"utf16le pair to utf8", std::string("\x3D\xD8\x00\xDE", 4), host::kEncodingUTF16,
                       host::kEncodingUTF8, true, "\xF0\x9F\x98\x80"},
        ConversionCase{"ascii is ascii", "plain", host::kEncodingASCII, host::kEncodingUTF8, true, "plain"},
        ConversionCase{"to raw copies the bytes", kEAcuteUTF8, host::kEncodingUTF8, host::kEncodingRaw, true, kEAcuteUTF8},
        ConversionCase{"accent has no ascii", kEAcuteUTF8, host::kEncodingUTF8, host::kEncodingASCII, false, ""},
        ConversionCase{"euro has no latin 1", "\xE2\x82\xAC", host::kEncodingUTF8, host::kEncodingISOLatin1, false, ""},
        ConversionCase{"broken utf8", "\xC3", host::kEncodingUTF8, host::kEncodingUTF16, false, ""},
        ConversionCase{"odd utf16", std::string("A\0B", 3), host::kEncodingUTF16, host::kEncodingUTF8, false, ""},
        ConversionCase{"unknown target", "x", host::kEncodingUTF8, 0x1234, false, ""}),
    [](const ::testing::TestParamInfo<ConversionCase> &info) {
        std::string name = info.param.what;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(HostTest, TextReadsAnyTagAsUTF8) {
    EXPECT_EQ(host.Text(host.BuildString("\x8E", host::kEncodingRaw).AsString()), kEAcuteUTF8);
    EXPECT_EQ(host.Text(host.BuildString(std::string("\xE9\0", 2), host::kEncodingUTF16).AsString()), kEAcuteUTF8);
    EXPECT_EQ(host.Text(host.BuildString("\xE9", host::kEncodingWindowsLatin1).AsString()), kEAcuteUTF8);
    EXPECT_EQ(host.Text(nullptr), "");
    EXPECT_EQ(host::Text(host::String("same").AsString()), "same");
}

// The empty string is the nil host string, in every encoding: a String all the same, holding no
// record, which reads as "".
TEST_F(HostTest, TheEmptyStringIsTheNilString) {
    int32_t before = host.LiveStrings();
    const Value empties[] = {host.String(""), host.BuildString("", host::kEncodingUTF16), Value::AdoptString(nullptr),
                             host::ConvertForStore(Value(), host::ParseType("string"), false)};
    for (const Value &empty : empties) {
        EXPECT_EQ(empty.kind(), host::Kind::String);
        EXPECT_EQ(empty.AsString(), nullptr);
        EXPECT_TRUE(empty.IsNil()) << "no record";
        EXPECT_EQ(empty.Describe(), "String \"\"");
    }
    EXPECT_EQ(host.LiveStrings(), before) << "no record was made";
    EXPECT_EQ(Value().kind(), host::Kind::Nil) << "the Nil value stays apart from the nil string";
}

// Appending in place: to a record the value alone holds, in UTF-8, growing its storage; a shared
// record or one in another encoding is left as it is, for the caller to make a new string.
TEST_F(HostTest, AppendInPlaceChangesOnlyARecordTheValueAloneHolds) {
    Value s = host.String("ab");
    REALstring record = s.AsString();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(host.AppendInPlace(s, "cd"));
    EXPECT_EQ(s.AsString(), record) << "the same record, grown";
    EXPECT_EQ(Record(record).length, 202);
    EXPECT_EQ(Record(record).storage[203], 0) << "a zero byte still follows the text";
    EXPECT_EQ(host.Text(record).substr(0, 6), "abcdcd");

    Value chars = host.String("a");  // a character at a time, past the record's own storage
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(host.AppendInPlace(chars, i % 2 ? "b" : "c"));
    EXPECT_EQ(Record(chars.AsString()).length, 100);
    EXPECT_EQ(Record(chars.AsString()).storage[101], 0) << "a zero byte follows a single character too";
    EXPECT_EQ(host.Text(chars.AsString()).substr(0, 5), "acbcb");
    EXPECT_EQ(host.Text(chars.AsString()).substr(96), "bcbc");

    Value shared = host.String("x");
    Value other = shared;
    EXPECT_FALSE(host.AppendInPlace(shared, "y"));
    EXPECT_EQ(host.Text(other.AsString()), "x") << "a copy never sees the append";

    Value latin = host.BuildString("\xE9", host::kEncodingWindowsLatin1);
    EXPECT_FALSE(host.AppendInPlace(latin, "a"));
    EXPECT_EQ(Bytes(latin.AsString()), "\xE9");

    Value nil = host.String("");
    EXPECT_TRUE(host.AppendInPlace(nil, "new"));
    EXPECT_EQ(host.Text(nil.AsString()), "new");
    Value number = Value::Integer(1);
    EXPECT_FALSE(host.AppendInPlace(number, "z")) << "only a String is appended to";
}

// The memory of given-back records serves the next records: a plug-in handing the host one large
// text after another reuses one storage block (no fresh mapping per text), and a script's short
// records reuse their blocks; what is kept stays bounded, and a kept block serves only a text it
// does not dwarf.
TEST_F(HostTest, LargeTextsHandedOverOneAfterAnotherReuseOneStorageBlock) {
    if (!host::KeepDeadBlocks()) GTEST_SKIP() << "nothing is kept while AddressSanitizer runs";
    auto build = Entry<REALBuildStringProc>("REALBuildString");
    auto unlock = Entry<REALUnlockStringProc>("REALUnlockString");
    constexpr size_t kSize = size_t(1) << 20;
    host::Host::KeptStringMemory before = host.KeptStringMemoryCounts();
    for (char fill : {'a', 'b', 'c'}) {
        std::string text(kSize, fill);
        REALstring s = build(text.data(), static_cast<int>(text.size()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Bytes(s), text) << "the whole text, whatever the block held before";
        EXPECT_EQ(Record(s).storage[kSize + 1], 0);
        unlock(s);
    }
    host::Host::KeptStringMemory after = host.KeptStringMemoryCounts();
    EXPECT_GE(after.storageBlocksTaken - before.storageBlocksTaken, 2u) << "the second and third took the first's";
}

TEST_F(HostTest, KeptStorageIsBoundedAndServesOnlyTextsItDoesNotDwarf) {
    if (!host::KeepDeadBlocks()) GTEST_SKIP() << "nothing is kept while AddressSanitizer runs";
    auto build = Entry<REALBuildStringProc>("REALBuildString");
    auto unlock = Entry<REALUnlockStringProc>("REALUnlockString");
    std::string big(size_t(3) << 20, 'x');
    std::vector<REALstring> held;
    for (int i = 0; i < 8; ++i) held.push_back(build(big.data(), static_cast<int>(big.size())));
    for (REALstring s : held) unlock(s);
    host::Host::KeptStringMemory kept = host.KeptStringMemoryCounts();
    EXPECT_LE(kept.storageBlocks, 4u);
    EXPECT_LE(kept.storageBytes, size_t(16) << 20);
    EXPECT_GT(kept.storageBlocks, 0u);

    std::string small(100 << 10, 's');
    REALstring s = build(small.data(), static_cast<int>(small.size()));
    EXPECT_EQ(host.KeptStringMemoryCounts().storageBlocksTaken, kept.storageBlocksTaken)
        << "a 3 MiB block is not given to a 100 KiB text";
    EXPECT_EQ(Bytes(s), small);
    unlock(s);

    std::string middle(size_t(2) << 20, 'm');
    s = build(middle.data(), static_cast<int>(middle.size()));
    EXPECT_EQ(host.KeptStringMemoryCounts().storageBlocksTaken, kept.storageBlocksTaken + 1);
    EXPECT_EQ(Bytes(s), middle);
    EXPECT_EQ(Record(s).storage[middle.size() + 1], 0);
    unlock(s);
}

TEST_F(HostTest, ShortRecordsMadeAndGivenBackReuseTheirBlocksAndKeepFewOfThem) {
    if (!host::KeepDeadBlocks()) GTEST_SKIP() << "nothing is kept while AddressSanitizer runs";
    host::Host::KeptStringMemory before = host.KeptStringMemoryCounts();
    for (int i = 0; i < 1000; ++i) {
        Value s = host.String("x");
        ASSERT_EQ(Bytes(s.AsString()), "x");
    }
    EXPECT_GE(host.KeptStringMemoryCounts().recordBlocksTaken - before.recordBlocksTaken, 999u);
    {
        std::vector<Value> many;
        for (int i = 0; i < 5000; ++i) many.push_back(host.String("short " + std::to_string(i)));
        EXPECT_EQ(host.Text(many[4321].AsString()), "short 4321");
    }
    EXPECT_LE(host.KeptStringMemoryCounts().recordBlocks, 256u) << "5,000 given back at once";
}

// While AddressSanitizer runs, every record's memory goes back to the heap, whose quarantine then
// reports a bundle's use of a record after its last unlock.
TEST_F(HostTest, WhileAddressSanitizerRunsNoRecordMemoryIsKept) {
    if (host::KeepDeadBlocks()) GTEST_SKIP() << "records are kept without AddressSanitizer";
    host::Host::KeptStringMemory before = host.KeptStringMemoryCounts();
    for (size_t size : {size_t(1), size_t(1) << 20}) {
        Value s = host.String(std::string(size, 'k'));
        ASSERT_EQ(host.Text(s.AsString()).size(), size);
    }
    host::Host::KeptStringMemory after = host.KeptStringMemoryCounts();
    EXPECT_EQ(after.recordBlocks, 0u);
    EXPECT_EQ(after.storageBlocks, 0u);
    EXPECT_EQ(after.recordBlocksTaken, before.recordBlocksTaken);
}

TEST_F(HostTest, NilConvertsToNil) {
    auto convert = Entry<REALConvertStringProc>("REALConvertString");
    EXPECT_EQ(convert(nullptr, host::kEncodingUTF8), nullptr);
}

}  // namespace
