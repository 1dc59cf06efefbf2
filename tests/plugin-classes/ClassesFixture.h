// Shared pieces of the class tests: the host with both bundles loaded, the linked-in plug-in
// objects pointed at the same host, and ways to look at the toolkit side of a wrapper.
#pragma once

#include <tkvhost/Host.h>

#include <AppKit/AppKit.h>
#include <CoreServices/CoreServices.h>
#include <TKVPlatform/AppKitTesting.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../common/WrapperMap.h"

namespace classes_test {

using host::Value;

// Gives the host its own classes (Window, Control...), loads the bundles (once per process),
// starts the plug-in bundle's toolkit side and then the linked-in copy's, which finds the
// bundle's wrapper map through Gestalt.
void LoadBundles();
host::Host &TheHost();

// Messages from the tests themselves.
template <class R = void, class... A>
R Msg(id receiver, const char *selector, A... args) {
    return objc::Send<R, A...>(receiver, sel_registerName(selector), args...);
}
template <class R = void, class... A>
R Msg(Class receiver, const char *selector, A... args) {
    return objc::Send<R, A...>(reinterpret_cast<id>(receiver), sel_registerName(selector), args...);
}
id NewToolkitObject(const char *className);  // alloc + init, retain count 1

// The first instance-data word of a wrapper.
id HandleOf(const Value &wrapper);
// The wrapper the family's shared map holds for an object, or nullptr.
using family_test::MappedWrapper;

// Geometry objects made and read through their instance data, the family's contract.
Value NewPointObject(float x, float y);
Value NewSizeObject(float width, float height);
Value NewRectObject(float x, float y, float width, float height);
std::array<float, 2> PairFields(const Value &pointOrSize);
std::array<float, 4> RectFields(const Value &rect);
NSRect FrameOf(id window);

// A new window wrapper from a content rectangle: titled, buffered, not deferred.
Value NewWindow(NSRect content, int32_t styleMask = NSTitledWindowMask);

// The toolkit messages sent while it lives.
class TraceScope {
  public:
    TraceScope();
    ~TraceScope();
    std::vector<std::string> Lines() const;
};

// Calls every instance method of the wrapper's class (reads and assigns every computed property)
// with zero arguments, and expects no exception and zero results: 0, 0.0, false, nil, an empty
// array, or a geometry object whose fields are all 0.
void ExpectEveryMethodAnswersZero(const Value &wrapper);

// A script exception's class and message, for one-line expectations.
std::string Describe(const host::ScriptException &e);

// Proves at the end of each test that every wrapper, window, view, event and undo manager the
// test made has been given back.
class ClassesTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    host::Host &host_ = TheHost();

  private:
    int32_t hostObjects_ = 0;
    std::vector<std::pair<const char *, long>> toolkitObjects_;
};

}  // namespace classes_test
