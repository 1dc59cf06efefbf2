// When memory runs out, the string functions fail as CoreFoundation's do: the creation functions
// answer NULL, CFStringGetCString false and NSString's initialisers nil, and nothing is thrown
// through the caller. Run in a child process whose address space is then bounded.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Support.h"

namespace {

// The address space the process uses now, in bytes.
size_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * size_t(sysconf(_SC_PAGESIZE));
}

void Check(bool holds, const char *what) {
    if (holds) return;
    std::fprintf(stderr, "not so: %s\n", what);
    std::_Exit(1);
}

TEST(StringExhaustionDeathTest, StringFunctionsAnswerNullOrFalseWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the process at a failed allocation instead of failing it";
#else
    auto exhausted = [] {
        const size_t units = 24u << 20;
        std::string utf8(units, 'a');
        std::u16string wide(units, u'b');
        CFStringRef existing =
            CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(wide.data()), CFIndex(units));
        Check(existing != nullptr, "a string of 24 Mi units is made before the bound");
        std::string roomy(32u << 20, '\0');  // holds the text in any byte encoding
        // From here on, 16 MB more at most: no copy of either text fits.
        struct rlimit bound = {AddressSpaceInUse() + (16u << 20), RLIM_INFINITY};
        Check(setrlimit(RLIMIT_AS, &bound) == 0, "the address space is bounded");

        const auto *bytes = reinterpret_cast<const UInt8 *>(utf8.data());
        Check(CFStringCreateWithBytes(nullptr, bytes, CFIndex(units), kCFStringEncodingUTF8, false) == nullptr,
              "CFStringCreateWithBytes answers NULL");
        Check(CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingMacRoman) == nullptr,
              "CFStringCreateWithCString answers NULL");
        Check(CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(wide.data()), CFIndex(units)) ==
                  nullptr,
              "CFStringCreateWithCharacters answers NULL");
        Check(CFStringCreateMutableCopy(nullptr, 0, existing) == nullptr, "CFStringCreateMutableCopy answers NULL");
        std::string out(8, '\0');
        Check(!CFStringGetCString(existing, out.data(), CFIndex(out.size()), kCFStringEncodingUTF8),
              "CFStringGetCString answers false");
        Check(!CFStringGetCString(existing, roomy.data(), CFIndex(roomy.size()), kCFStringEncodingMacRoman),
              "CFStringGetCString answers false when its encoder needs memory");
        id ns = objc::Send<id>(objc::Send<id>(Cls("NSString"), Sel("alloc")), Sel("initWithBytes:length:encoding:"),
                               static_cast<const void *>(utf8.data()), (NSUInteger)units, (NSStringEncoding)4);
        Check(ns == nil, "-[NSString initWithBytes:length:encoding:] answers nil");
        Check(CFStringGetLength(existing) == CFIndex(units), "the existing string is as it was");
        std::fprintf(stderr, "all answered\n");
        std::_Exit(0);
    };
    EXPECT_EXIT(exhausted(), ::testing::ExitedWithCode(0), "all answered");
#endif
}

}  // namespace
