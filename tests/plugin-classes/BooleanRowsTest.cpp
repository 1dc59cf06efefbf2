// Every Boolean getter of the script classes, found in the host's registry: the row sends the
// message its name gives and answers True exactly when the toolkit answers YES. The toolkit's
// method is replaced for the while by one answering YES, then NO, so a row that sent another
// message, or read its answer wrongly, would show.
#include <cctype>
#include <functional>
#include <map>
#include <string>

#include "ClassesFixture.h"
#include "bridge/WrapperFactory.h"

namespace classes_test {
namespace {

BOOL AnswerYes(objc_object *, SEL) { return YES; }
BOOL AnswerNo(objc_object *, SEL) { return NO; }

// The message a getter sends: its own name, but for those the host's names are given to.
std::string SelectorOf(const std::string &getter) {
    static const std::map<std::string, std::string> named = {
        {"Movable", "isMovable"}, {"Autodisplay", "isAutodisplay"}, {"Visible", "isVisible"}};
    auto it = named.find(getter);
    return it == named.end() ? getter : it->second;
}

// The receiver of the trace line that sends `selector`, as "-Class" or "+Class"; "" if none.
std::string ReceiverSending(const std::vector<std::string> &lines, const std::string &selector) {
    for (const std::string &line : lines) {
        size_t space = line.find(' ');
        if (line.size() < 4 || line[1] != '[' || space == std::string::npos) continue;
        size_t end = line.find(']', space);
        if (end == std::string::npos || line.substr(space + 1, end - space - 1) != selector) continue;
        return line.substr(0, 1) + line.substr(2, space - 2);
    }
    return "";
}

// A view that accepts the role of first responder (+1).
id NewAcceptingToolkitView() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "BooleanRowsAcceptingView", 0);
        objc::AddMethod(made, "acceptsFirstResponder", &AnswerYes);
        objc_registerClassPair(made);
        return made;
    }();
    return Msg<id>(Msg<id>(cls, "alloc"), "initWithFrame:", NSMakeRect(0, 0, 10, 10));
}

class BooleanRowsTest : public ClassesTest {
  protected:
    // The names of the class's own Boolean getters: properties, and methods without parameters.
    std::vector<std::string> BooleanGetters(const char *className) {
        const host::ClassInfo *info = host_.FindClass(className);
        EXPECT_NE(info, nullptr) << className;
        std::vector<std::string> names;
        if (!info) return names;
        for (const host::PropertyInfo &p : info->properties)
            if (p.type.kind == host::Kind::Boolean) names.push_back(p.name);
        for (const host::MethodInfo &m : info->methods)
            if (m.declaration.result.kind == host::Kind::Boolean && m.declaration.params.empty())
                names.push_back(m.declaration.name);
        return names;
    }

    // Reads `getter` with the toolkit's method answering `answer`.
    Value ReadAnswering(const Value &wrapper, const std::string &getter, Class owner, SEL selector,
                        BOOL (*answer)(objc_object *, SEL)) {
        const char *found = class_getMethodTypeEncoding(owner, selector);
        EXPECT_NE(found, nullptr);
        const std::string kept = found ? found : "";
        const char *types = kept.c_str();
        IMP original = class_replaceMethod(owner, selector, reinterpret_cast<IMP>(answer), types);
        EXPECT_NE(original, nullptr) << "the class itself answers the message";
        Value read;
        try {
            read = host_.Get(wrapper, getter);
        } catch (...) {
            class_replaceMethod(owner, selector, original, types);
            throw;
        }
        class_replaceMethod(owner, selector, original, types);
        return read;
    }
};

TEST_F(BooleanRowsTest, EveryBooleanGetterAnswersTrueForYesAndFalseForNo) {
    struct Subject {
        const char *className;
        std::function<Value()> make;
    };
    auto adopt = [](REALobject (*wrap)(id), id object) {
        Value wrapper = Value::AdoptObject(wrap(object));
        Msg(object, "release");
        return wrapper;
    };
    const Subject subjects[] = {
        {"NSViewTKV",
         [&] { return host_.New("NSViewTKV", {Value::Double(0), Value::Double(0), Value::Double(40), Value::Double(30)}); }},
        {"NSWindowTKV", [] { return NewWindow(NSMakeRect(0, 0, 100, 80)); }},
        {"NSEventTKV",
         [&] {
             TKVEventFields fields{};
             fields.type = NSKeyDown;
             return adopt(tkv::WrapKnown<"NSEventTKV">, TKVEventCreate(&fields));
         }},
        {"NSUndoManagerTKV", [&] { return adopt(tkv::WrapKnown<"NSUndoManagerTKV">, NewToolkitObject("NSUndoManager")); }},
    };
    size_t checked = 0;
    for (const Subject &s : subjects) {
        for (const std::string &getter : BooleanGetters(s.className)) {
            SCOPED_TRACE(std::string(s.className) + "." + getter);
            Value wrapper = s.make();
            ASSERT_NE(HandleOf(wrapper), nil);
            const std::string selector = SelectorOf(getter);
            std::vector<std::string> lines;
            {
                TraceScope trace;
                try {
                    host_.Get(wrapper, getter);
                } catch (const host::ScriptException &) {
                    // the toolkit may refuse this receiver; the message was still sent
                }
                lines = trace.Lines();
            }
            const std::string receiver = ReceiverSending(lines, selector);
            ASSERT_NE(receiver, "") << "the row does not send " << selector;
            Class owner = receiver[0] == '+' ? objc_getMetaClass(receiver.c_str() + 1) : objc_getClass(receiver.c_str() + 1);
            ASSERT_NE(owner, Nil) << receiver;
            SEL sel = sel_registerName(selector.c_str());
            EXPECT_TRUE(ReadAnswering(wrapper, getter, owner, sel, &AnswerYes).AsBoolean());
            EXPECT_FALSE(ReadAnswering(wrapper, getter, owner, sel, &AnswerNo).AsBoolean());
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u) << "the registry lists Boolean getters";
}

// The setter Cocoa names for a Boolean property: "is" dropped, the rest capitalised (and the one
// Cocoa names otherwise).
std::string SetterOf(const std::string &getter) {
    if (getter == "hasDynamicDepthLimit") return "setDynamicDepthLimit:";
    std::string name = SelectorOf(getter);
    if (name.size() > 2 && name.compare(0, 2, "is") == 0 && std::isupper(static_cast<unsigned char>(name[2])))
        name = name.substr(2);
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return "set" + name + ":";
}

// Every Boolean property with a setter hands True to the toolkit as YES and False as NO, through
// the setter its name gives.
TEST_F(BooleanRowsTest, EveryBooleanSetterSendsYesForTrueAndNoForFalse) {
    const struct {
        const char *className;
        std::function<Value()> make;
    } subjects[] = {
        {"NSViewTKV",
         [&] { return host_.New("NSViewTKV", {Value::Double(0), Value::Double(0), Value::Double(40), Value::Double(30)}); }},
        {"NSWindowTKV", [] { return NewWindow(NSMakeRect(0, 0, 100, 80)); }},
        {"NSUndoManagerTKV", [&] {
             id manager = NewToolkitObject("NSUndoManager");
             Value wrapper = Value::AdoptObject(tkv::WrapKnown<"NSUndoManagerTKV">(manager));
             Msg(manager, "release");
             return wrapper;
         }},
    };
    for (const auto &s : subjects) {
        const host::ClassInfo *info = host_.FindClass(s.className);
        ASSERT_NE(info, nullptr);
        std::vector<std::string> names;
        for (const host::PropertyInfo &p : info->properties)
            if (p.type.kind == host::Kind::Boolean && p.setter) names.push_back(p.name);
        for (const host::MethodInfo &m : info->methods)
            if (m.setter && m.declaration.result.kind == host::Kind::Boolean && m.declaration.params.empty())
                names.push_back(m.declaration.name);
        EXPECT_FALSE(names.empty()) << s.className << " has Boolean properties to set";
        for (const std::string &name : names) {
            SCOPED_TRACE(std::string(s.className) + "." + name);
            Value wrapper = s.make();
            const std::string setter = SetterOf(name);
            for (bool value : {true, false}) {
                std::vector<std::string> lines;
                {
                    TraceScope trace;
                    host_.Set(wrapper, name, Value::Boolean(value));
                    lines = trace.Lines();
                }
                const std::string sent = std::string(" ") + setter + (value ? "] YES" : "] NO");
                bool found = false;
                for (const std::string &line : lines) found = found || line.find(sent) != std::string::npos;
                EXPECT_TRUE(found) << "no" << sent << " among " << ::testing::PrintToString(lines);
            }
        }
    }
}

// The Boolean rows that take an argument, each in a state where Cocoa answers YES.
TEST_F(BooleanRowsTest, BooleanRowsWithAnArgumentAnswerTrueWhenTheToolkitDoes) {
    Value window = NewWindow(NSMakeRect(0, 0, 100, 80));
    Value content = host_.Get(window, "contentView");
    Value child = host_.New("NSViewTKV", {Value::Double(0), Value::Double(0), Value::Double(10), Value::Double(10)});
    host_.Call(content, "addSubview", {child});
    EXPECT_TRUE(host_.Call(child, "isDescendantOf", {content}).AsBoolean());
    EXPECT_FALSE(host_.Call(content, "isDescendantOf", {child}).AsBoolean());
    EXPECT_TRUE(host_.Get(child, "canDraw").AsBoolean()) << "a visible view in a window can draw";

    Value accepting = host_.New("NSViewTKV", {Value::Integer(static_cast<int32_t>(
                                                 reinterpret_cast<uintptr_t>(NewAcceptingToolkitView())))});
    Msg(HandleOf(accepting), "release");
    host_.Call(content, "addSubview", {accepting});
    EXPECT_TRUE(host_.Call(window, "makeFirstResponder", {accepting}).AsBoolean());
    EXPECT_EQ(Msg<id>(HandleOf(window), "firstResponder"), HandleOf(accepting));

    // A view that takes the mnemonic.
    Class view = objc_getClass("NSView");
    SEL mnemonic = sel_registerName("performMnemonic:");
    const std::string kept = class_getMethodTypeEncoding(view, mnemonic);
    const char *types = kept.c_str();
    IMP original = class_replaceMethod(view, mnemonic, reinterpret_cast<IMP>(+[](objc_object *, SEL, id) -> BOOL {
                                           return YES;
                                       }),
                                       types);
    bool taken = host_.Call(child, "performMnemonic", {host::String("x")}).AsBoolean();
    class_replaceMethod(view, mnemonic, original, types);
    EXPECT_TRUE(taken);
    EXPECT_FALSE(host_.Call(child, "performMnemonic", {host::String("x")}).AsBoolean());
}

}  // namespace
}  // namespace classes_test
