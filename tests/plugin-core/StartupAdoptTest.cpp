// The sibling bundle starts first and publishes the wrapper map; the plug-in's start-up adopts
// it: no second map, each part's entries are found by the other, and each part removes only the
// entries of its own wrappers. Its own process: start-up happens once per process.
#include "PluginCoreTest.h"

namespace plugin_core_test {
namespace {

TEST(StartupOrder, PlugInAdoptsTheMapTheSiblingPublished) {
    host::Host &h = host::Host::Instance();
    ASSERT_EQ(PublishedWrapperMap(), nullptr) << "nothing in this process may publish a map before the test";
    LoadBundle(TKV_SIBLINGS_BUNDLE);
    LoadBundle(TKV_PLUGIN_BUNDLE);

    host::Value siblingScreen = h.CallShared("NSScreenTKV", "mainScreen");
    ASSERT_FALSE(siblingScreen.IsNil());
    id screen = HandleOf(siblingScreen);
    CFMutableDictionaryRef map = PublishedWrapperMap();
    ASSERT_NE(map, nullptr) << "the sibling published its map";
    const long dictionariesBefore = TKVLiveObjectCount("NSMutableDictionary");

    TKVTraceClear();
    TKVTraceSetEnabled(YES);
    host::Value view = h.New("NSViewTKV", {host::Value::Double(0), host::Value::Double(0), host::Value::Double(5),
                                           host::Value::Double(5)});
    TKVTraceSetEnabled(NO);
    EXPECT_EQ(CountLinesContaining(TraceLines(), "+[NSApplication sharedApplication]"), 1u) << "the plug-in started";
    EXPECT_EQ(PublishedWrapperMap(), map) << "the published map is kept";
    EXPECT_EQ(TKVLiveObjectCount("NSMutableDictionary"), dictionariesBefore) << "no dictionary created";
    EXPECT_EQ(CFDictionaryGetValue(map, HandleOf(view)), view.AsObject()) << "the plug-in enters into it";

    // The plug-in adopting the sibling's object leaves the sibling's entry in place...
    {
        host::Value adopting = h.New("NSViewTKV", {host::Value::Integer(AddressOf(screen))});
        EXPECT_EQ(CFDictionaryGetValue(map, screen), siblingScreen.AsObject());
        EXPECT_EQ(h.CallShared("NSScreenTKV", "mainScreen").AsObject(), siblingScreen.AsObject());
    }
    // ...and so does its destructor: the entry names the sibling's wrapper, not the one that died.
    EXPECT_EQ(CFDictionaryGetValue(map, screen), siblingScreen.AsObject());
    EXPECT_EQ(h.CallShared("NSScreenTKV", "mainScreen").AsObject(), siblingScreen.AsObject());
    // The plug-in's own entry goes with its wrapper, and the sibling's with the sibling's, from the
    // one map both parts use.
    id viewObject = HandleOf(view);
    view = host::Value();
    EXPECT_EQ(CFDictionaryGetValue(map, viewObject), nullptr);
    siblingScreen = host::Value();
    EXPECT_EQ(CFDictionaryGetValue(map, screen), nullptr);
    host::Value afterRemoval = h.CallShared("NSScreenTKV", "mainScreen");
    EXPECT_EQ(CFDictionaryGetValue(map, screen), afterRemoval.AsObject()) << "a new wrapper, entered anew";
}

}  // namespace
}  // namespace plugin_core_test
