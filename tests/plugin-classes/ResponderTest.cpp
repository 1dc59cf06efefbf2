// NSResponderTKV: event forwarding, action messages, the next responder, menu and undo manager,
// the mnemonic and the wrapper's lifecycle, driven by declaration through the host.
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>

#include "ClassesFixture.h"
#include "bridge/WrapperFactory.h"
#include "classes/responder/Responder.h"

namespace classes_test {
namespace {

// The class's methods in the order the host lists them: the event messages, a first run of
// actions, the help request, a second run of actions, then the four members of their own.
const char *const kLeadingEvents[] = {
    "mouseDown",
    "rightMouseDown",
    "otherMouseDown",
    "mouseUp",
    "rightMouseUp",
    "otherMouseUp",
    "mouseMoved",
    "mouseDragged",
    "scrollWheel",
    "rightMouseDragged",
    "otherMouseDragged",
    "mouseEntered",
    "mouseExited",
    "keyDown",
    "keyUp",
    "flagsChanged",
    "tabletPoint",
    "tabletProximity",
    "cursorUpdate",
    "magnifyWithEvent",
    "rotateWithEvent",
    "swipeWithEvent",
    "beginGestureWithEvent",
    "endGestureWithEvent",
};
const char *const kFirstActions[] = {
    "moveToBeginningOfLineAndModifySelection",
    "moveToEndOfLineAndModifySelection",
    "moveToBeginningOfParagraphAndModifySelection",
    "moveToEndOfParagraphAndModifySelection",
    "moveToEndOfDocumentAndModifySelection",
    "moveToBeginningOfDocumentAndModifySelection",
    "pageDownAndModifySelection",
    "pageUpAndModifySelection",
    "moveParagraphForwardAndModifySelection",
    "moveParagraphBackwardAndModifySelection",
    "moveToLeftEndOfLine",
    "moveToRightEndOfLine",
    "moveToLeftEndOfLineAndModifySelection",
    "moveToRightEndOfLineAndModifySelection",
    "scrollToBeginningOfDocument",
    "scrollToEndOfDocument",
    "insertSingleQuoteIgnoringSubstitution",
    "insertDoubleQuoteIgnoringSubstitution",
    "makeBaseWritingDirectionNatural",
    "makeBaseWritingDirectionLeftToRight",
    "makeBaseWritingDirectionRightToLeft",
    "makeTextWritingDirectionNatural",
    "makeTextWritingDirectionLeftToRight",
    "makeTextWritingDirectionRightToLeft",
    "showContextHelp",
    "flushBufferedKeyEvents",
};
const char *const kHelpEvent = "helpRequested";
const char *const kSecondActions[] = {
    "moveForward",
    "moveRight",
    "moveBackward",
    "moveLeft",
    "moveUp",
    "moveDown",
    "moveWordForward",
    "moveWordBackward",
    "moveToBeginningOfLine",
    "moveToEndOfLine",
    "moveToBeginningOfParagraph",
    "moveToEndOfParagraph",
    "moveToEndOfDocument",
    "moveToBeginningOfDocument",
    "pageDown",
    "pageUp",
    "centerSelectionInVisibleArea",
    "moveBackwardAndModifySelection",
    "moveForwardAndModifySelection",
    "moveWordForwardAndModifySelection",
    "moveWordBackwardAndModifySelection",
    "moveUpAndModifySelection",
    "moveDownAndModifySelection",
    "moveWordRight",
    "moveWordLeft",
    "moveRightAndModifySelection",
    "moveLeftAndModifySelection",
    "moveWordRightAndModifySelection",
    "moveWordLeftAndModifySelection",
    "scrollPageUp",
    "scrollPageDown",
    "scrollLineUp",
    "scrollLineDown",
    "transpose",
    "transposeWords",
    "selectAll",
    "selectParagraph",
    "selectLine",
    "selectWord",
    "indent",
    "insertTab",
    "insertBacktab",
    "insertNewline",
    "insertParagraphSeparator",
    "insertNewlineIgnoringFieldEditor",
    "insertTabIgnoringFieldEditor",
    "insertLineBreak",
    "insertContainerBreak",
    "changeCaseOfLetter",
    "uppercaseWord",
    "lowercaseWord",
    "capitalizeWord",
    "deleteForward",
    "deleteBackward",
    "deleteBackwardByDecomposingPreviousCharacter",
    "deleteWordForward",
    "deleteWordBackward",
    "deleteToBeginningOfLine",
    "deleteToEndOfLine",
    "deleteToBeginningOfParagraph",
    "deleteToEndOfParagraph",
    "yank",
    "complete",
    "setMark",
    "deleteToMark",
    "selectToMark",
    "swapWithMark",
    "cancelOperation",
};
const char *const kLastDeclarations[] = {
    "undoManager as NSUndoManagerTKV",
    "nextResponder as NSResponderTKV",
    "menu as NSMenuTKV",
    "performMnemonic(theString as string) as boolean",
};
const char *const kWithoutArgument = "flushBufferedKeyEvents";

std::vector<std::string> EventNames() {
    std::vector<std::string> names(std::begin(kLeadingEvents), std::end(kLeadingEvents));
    names.push_back(kHelpEvent);
    return names;
}

std::vector<std::string> ActionNames() {
    std::vector<std::string> names(std::begin(kFirstActions), std::end(kFirstActions));
    names.insert(names.end(), std::begin(kSecondActions), std::end(kSecondActions));
    return names;
}

std::vector<std::string> ExpectedDeclarations() {
    std::vector<std::string> declarations;
    for (const char *event : kLeadingEvents) declarations.push_back(std::string(event) + "(e as NSEventTKV)");
    declarations.insert(declarations.end(), std::begin(kFirstActions), std::end(kFirstActions));
    declarations.push_back(std::string(kHelpEvent) + "(e as NSEventTKV)");
    declarations.insert(declarations.end(), std::begin(kSecondActions), std::end(kSecondActions));
    declarations.insert(declarations.end(), std::begin(kLastDeclarations), std::end(kLastDeclarations));
    return declarations;
}

// ---------- Responders that show what they were sent ----------

struct Received {
    std::string selector;
    id receiver;
    bool hasArgument;
    id argument;
    bool operator==(const Received &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Received &r) {
    out << r.selector << " to " << static_cast<void *>(r.receiver);
    if (r.hasArgument) out << " with " << static_cast<void *>(r.argument);
    return out;
}
std::vector<Received> gReceived;
std::vector<std::string> gMnemonics;  // the texts performMnemonic: was given; "<nil>" for nil

void ReceiveWithArgument(id self, SEL cmd, id argument) { gReceived.push_back({sel_getName(cmd), self, true, argument}); }
void ReceiveWithoutArgument(id self, SEL cmd) { gReceived.push_back({sel_getName(cmd), self, false, nil}); }
BOOL ReceiveMnemonic(id, SEL, id text) {
    gMnemonics.push_back(text ? Msg<const char *>(text, "UTF8String") : "<nil>");
    return text != nil;
}

// A responder that implements every event and action message and records each one.
Class SpyResponderClass() {
    static Class cls = [] {
        Class spy = objc_allocateClassPair(objc_getClass("NSResponder"), "SpyResponder", 0);
        for (const std::string &event : EventNames())
            class_addMethod(spy, sel_registerName((event + ":").c_str()), reinterpret_cast<IMP>(ReceiveWithArgument),
                            "v@:@");
        for (const std::string &action : ActionNames()) {
            if (action == kWithoutArgument)
                class_addMethod(spy, sel_registerName(kWithoutArgument), reinterpret_cast<IMP>(ReceiveWithoutArgument),
                                "v@:");
            else
                class_addMethod(spy, sel_registerName((action + ":").c_str()),
                                reinterpret_cast<IMP>(ReceiveWithArgument), "v@:@");
        }
        class_addMethod(spy, sel_registerName("performMnemonic:"), reinterpret_cast<IMP>(ReceiveMnemonic), "c@:@");
        objc_registerClassPair(spy);
        return spy;
    }();
    return cls;
}

void RaiseRefused(id, SEL) { TKVRaiseException(NSGenericException, "refused"); }
void RaiseRefusedWith(id, SEL, id) { TKVRaiseException(NSGenericException, "refused"); }

// A responder whose every message of the class raises.
Class RefusingResponderClass() {
    static Class cls = [] {
        Class refusing = objc_allocateClassPair(objc_getClass("NSResponder"), "RefusingResponder", 0);
        auto add = [&](const std::string &selector, IMP imp, const char *types) {
            class_addMethod(refusing, sel_registerName(selector.c_str()), imp, types);
        };
        for (const std::string &event : EventNames()) add(event + ":", reinterpret_cast<IMP>(RaiseRefusedWith), "v@:@");
        for (const std::string &action : ActionNames()) {
            if (action == kWithoutArgument)
                add(action, reinterpret_cast<IMP>(RaiseRefused), "v@:");
            else
                add(action + ":", reinterpret_cast<IMP>(RaiseRefusedWith), "v@:@");
        }
        for (const char *getter : {"undoManager", "nextResponder", "menu"})
            add(getter, reinterpret_cast<IMP>(RaiseRefused), "@@:");
        for (const char *setter : {"setNextResponder:", "setMenu:"})
            add(setter, reinterpret_cast<IMP>(RaiseRefusedWith), "v@:@");
        add("performMnemonic:", reinterpret_cast<IMP>(RaiseRefusedWith), "c@:@");
        objc_registerClassPair(refusing);
        return refusing;
    }();
    return cls;
}

void ReceiveClearTarget(id self, SEL cmd) { ReceiveWithoutArgument(self, cmd); }

// What a wrapper's TargetHolder word may hold: an object that understands clearTarget.
Class TargetHolderClass() {
    static Class cls = [] {
        Class holder = objc_allocateClassPair(objc_getClass("NSObject"), "SpyTargetHolder", 0);
        class_addMethod(holder, sel_registerName("clearTarget"), reinterpret_cast<IMP>(ReceiveClearTarget), "v@:");
        objc_registerClassPair(holder);
        return holder;
    }();
    return cls;
}

id NewObjectOf(Class cls) { return Msg<id>(Msg<id>(cls, "alloc"), "init"); }
id NewView(NSRect frame = NSMakeRect(0, 0, 10, 10)) {
    return Msg<id>(Msg<id>(objc_getClass("NSView"), "alloc"), "initWithFrame:", frame);
}

// The wrapper now holds the only reference to the object.
Value WrapperOwning(id object, REALobject (*wrap)(id) = tkv::WrapAsResponder) {
    Value wrapper = Value::AdoptObject(wrap(object));
    Msg(object, "release");
    return wrapper;
}

class ResponderTest : public ClassesTest {
  protected:
    void SetUp() override {
        ClassesTest::SetUp();
        SpyResponderClass();
        RefusingResponderClass();
        TargetHolderClass();
        gReceived.clear();
        gMnemonics.clear();
        for (const char *cls : {"NSResponder", "SpyResponder", "RefusingResponder", "SpyTargetHolder", "NSMenu"})
            liveBefore_.emplace_back(cls, TKVLiveObjectCount(cls));
    }
    void TearDown() override {
        for (const auto &[cls, count] : liveBefore_)
            EXPECT_EQ(TKVLiveObjectCount(cls), count) << cls << " objects left alive";
        ClassesTest::TearDown();
    }

    Value NewEventWrapper(NSEventType type) {
        TKVEventFields fields{};
        fields.type = type;
        id event = TKVEventCreate(&fields);
        Value wrapper = Value::AdoptObject(tkv::WrapKnown<"NSEventTKV">(event));
        Msg(event, "release");
        return wrapper;
    }

    const host::ClassInfo &ResponderClass() { return *host_.FindClass("NSResponderTKV"); }

  private:
    std::vector<std::pair<const char *, long>> liveBefore_;
};

std::string Line(const char *receiverClass, const std::string &selector, const char *argument = nullptr) {
    std::string line = std::string("-[") + receiverClass + " " + selector + "]";
    if (argument) line += std::string(" ") + argument;
    return line;
}

bool IsEventRow(const host::MethodInfo &m) {
    const host::Declaration &d = m.declaration;
    return d.params.size() == 1 && d.params[0].type.className == "NSEventTKV" && d.result.kind == host::Kind::NoValue;
}
bool IsActionRow(const host::MethodInfo &m) {
    const host::Declaration &d = m.declaration;
    return d.params.empty() && !d.hasParentheses && d.result.kind == host::Kind::NoValue && !m.setter;
}

// ---------- The declarations ----------

TEST_F(ResponderTest, DeclaresItsMethodsInOrderWithMethodFlags) {
    const host::ClassInfo &cls = ResponderClass();
    std::vector<std::string> declared;
    for (const host::MethodInfo &m : cls.methods) {
        declared.push_back(m.declarationText);
        EXPECT_EQ(m.problem, "") << m.declarationText;
        EXPECT_EQ(m.flags, kMethodFlags) << m.declarationText;
        bool computed = m.declaration.name == "nextResponder" || m.declaration.name == "menu";
        EXPECT_EQ(m.setter != nullptr, computed) << m.declarationText;
        EXPECT_NE(m.function, nullptr) << m.declarationText;
    }
    EXPECT_EQ(declared, ExpectedDeclarations());
    EXPECT_EQ(declared.size(), 123u);
    EXPECT_EQ(cls.properties.size(), 1u);
    EXPECT_TRUE(cls.sharedMethods.empty());
    EXPECT_TRUE(cls.constants.empty());
    // Each row's function is its own: no two rows send the same message.
    std::set<void (*)(void)> functions;
    for (const host::MethodInfo &m : cls.methods) functions.insert(m.function);
    EXPECT_EQ(functions.size(), cls.methods.size());
}

// ---------- Events ----------

TEST_F(ResponderTest, EachEventRowSendsItsMessageWithTheEventsHandleOrNil) {
    id spy = NewObjectOf(SpyResponderClass());
    Value responder = WrapperOwning(spy);
    Value event = NewEventWrapper(NSLeftMouseDown);
    size_t rows = 0;
    for (const host::MethodInfo &m : ResponderClass().methods) {
        if (!IsEventRow(m)) continue;
        ++rows;
        const std::string &name = m.declaration.name;
        std::string selector = name + ":";
        SCOPED_TRACE(m.declarationText);
        for (bool withEvent : {true, false}) {
            gReceived.clear();
            TraceScope trace;
            host_.Call(responder, name, {withEvent ? event : Value()});
            id expected = withEvent ? HandleOf(event) : nil;
            EXPECT_EQ(gReceived, (std::vector<Received>{{selector, spy, true, expected}}));
            EXPECT_EQ(trace.Lines(),
                      std::vector<std::string>{Line("SpyResponder", selector, withEvent ? "<NSEvent>" : "nil")});
        }
    }
    EXPECT_EQ(rows, 25u);
}

// The setter hands over the responder the toolkit passes unhandled events to.
TEST_F(ResponderTest, EventTheReceiverDoesNotHandleReachesTheNextResponderSetByScript) {
    id spy = NewObjectOf(SpyResponderClass());
    Value next = WrapperOwning(spy);
    Value responder = WrapperOwning(NewToolkitObject("NSResponder"));
    host_.Set(responder, "nextResponder", next);
    Value event = NewEventWrapper(NSKeyDown);
    host_.Call(responder, "keyDown", {event});
    EXPECT_EQ(gReceived, (std::vector<Received>{{"keyDown:", spy, true, HandleOf(event)}}));
}

// ---------- Actions ----------

TEST_F(ResponderTest, EachActionRowSendsItsMessageWithTheReceiverAsSender) {
    id spy = NewObjectOf(SpyResponderClass());
    Value responder = WrapperOwning(spy);
    std::vector<std::string> actions;
    for (const host::MethodInfo &m : ResponderClass().methods) {
        if (!IsActionRow(m)) continue;
        const std::string &name = m.declaration.name;
        actions.push_back(name);
        SCOPED_TRACE(name);
        gReceived.clear();
        TraceScope trace;
        host_.Call(responder, name);
        if (name == kWithoutArgument) {
            EXPECT_EQ(gReceived, (std::vector<Received>{{name, spy, false, nil}}));
            EXPECT_EQ(trace.Lines(), std::vector<std::string>{Line("SpyResponder", name)});
        } else {
            EXPECT_EQ(gReceived, (std::vector<Received>{{name + ":", spy, true, spy}}));
            EXPECT_EQ(trace.Lines(), std::vector<std::string>{Line("SpyResponder", name + ":", "<SpyResponder>")});
        }
    }
    EXPECT_EQ(actions, ActionNames());
    EXPECT_EQ(actions.size(), 94u);
}

TEST_F(ResponderTest, ViewWrapperSendsActionsWithItsViewAsSender) {
    Value view = WrapperOwning(NewView(), tkv::WrapAsView);
    ASSERT_EQ(host_.ClassOf(view.AsObject())->name, "NSViewTKV");
    TraceScope trace;
    host_.Call(view, "flushBufferedKeyEvents");
    try {
        host_.Call(view, "selectAll");
    } catch (const host::ScriptException &) {
    }
    std::vector<std::string> lines = trace.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "-[NSView flushBufferedKeyEvents]");
    EXPECT_EQ(lines[1].rfind("-[NSView selectAll:]", 0), 0u) << lines[1];
}

// A plain responder implements few actions; the others raise as an unknown selector does, and
// the script gets that exception while the method returns normally.
TEST_F(ResponderTest, ActionTheResponderDoesNotImplementRaisesNSExceptionTKV) {
    Value responder = WrapperOwning(NewToolkitObject("NSResponder"));
    id object = HandleOf(responder);
    Class plain = objc_getClass("NSResponder");
    size_t unimplemented = 0;
    for (const std::string &action : ActionNames()) {
        if (action == kWithoutArgument) continue;
        std::string selector = action + ":";
        if (class_respondsToSelector(plain, sel_registerName(selector.c_str()))) continue;
        ++unimplemented;
        SCOPED_TRACE(action);
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<void *>(object));
        try {
            host_.Call(responder, action);
            ADD_FAILURE() << "no exception";
        } catch (const host::ScriptException &e) {
            EXPECT_EQ(e.ClassName(), "NSExceptionTKV");
            EXPECT_EQ(e.Message(), "A Cocoa NSInvalidArgumentException was not handled: -[NSResponder " + selector +
                                       "]: unrecognized selector sent to instance " + address);
            EXPECT_EQ(host::Text(host_.Get(e.Exception(), "Name").AsString()), "NSInvalidArgumentException");
        }
    }
    EXPECT_TRUE(class_respondsToSelector(plain, sel_registerName(kWithoutArgument)));
    host_.Call(responder, kWithoutArgument);  // implemented: no exception
    EXPECT_GE(unimplemented, 60u) << "Cocoa's NSResponder implements only a few of the actions";
    EXPECT_FALSE(class_respondsToSelector(plain, sel_registerName("moveForward:")));
}

// ---------- A wrapper without a responder ----------

TEST_F(ResponderTest, EmptyWrapperDoesNothingOnEveryMethodAndDiesSilently) {
    Value responder = host_.New("NSResponderTKV");
    ASSERT_EQ(HandleOf(responder), nil);
    {
        TraceScope trace;
        ExpectEveryMethodAnswersZero(responder);
        std::vector<std::string> lines = trace.Lines();
        // One message per method, and a second for each of the two computed properties.
        EXPECT_EQ(lines.size(), 125u);
        for (const std::string &line : lines) EXPECT_EQ(line.rfind("-[nil ", 0), 0u) << line;
    }
    EXPECT_TRUE(host_.Get(responder, "nextResponder").IsNil());
    EXPECT_TRUE(host_.Get(responder, "menu").IsNil());
    EXPECT_TRUE(host_.Call(responder, "undoManager").IsNil());
    EXPECT_FALSE(host_.Call(responder, "performMnemonic", {host::String("&Save")}).AsBoolean());
    host_.Call(responder, "moveForward");
    host_.Call(responder, "mouseDown", {NewEventWrapper(NSLeftMouseDown)});
    TraceScope trace;
    responder = Value();
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{});
}

// ---------- Next responder, undo manager, menu ----------

TEST_F(ResponderTest, NextResponderIsANewUnmappedWrapperOnEveryRead) {
    id next = NewToolkitObject("NSResponder");
    id object = NewToolkitObject("NSResponder");
    Msg(object, "setNextResponder:", next);
    Value responder = WrapperOwning(object);
    {
        Value first = host_.Get(responder, "nextResponder");
        Value second = host_.Get(responder, "nextResponder");
        ASSERT_FALSE(first.IsNil());
        ASSERT_FALSE(second.IsNil());
        EXPECT_NE(first.AsObject(), second.AsObject());
        EXPECT_EQ(host_.ClassOf(first.AsObject())->name, "NSResponderTKV");
        EXPECT_EQ(HandleOf(first), next);
        EXPECT_EQ(HandleOf(second), next);
        EXPECT_EQ(MappedWrapper(next), nullptr);
        EXPECT_EQ(TKVRetainCount(next), 3u);
        EXPECT_EQ(host_.RefCount(first.AsObject()), 1);
    }
    EXPECT_EQ(TKVRetainCount(next), 1u);
    Msg(object, "setNextResponder:", nil);
    EXPECT_TRUE(host_.Get(responder, "nextResponder").IsNil());
    Msg(next, "release");
}

TEST_F(ResponderTest, NextResponderComesBackAsTheMostSpecificWrapperClass) {
    Value window = NewWindow(NSMakeRect(0, 0, 200, 100));
    id content = Msg<id>(HandleOf(window), "contentView");
    id child = NewView();
    Msg(content, "addSubview:", child);
    Value childWrapper = WrapperOwning(child, tkv::WrapAsView);
    Value contentWrapper = Value::AdoptObject(tkv::WrapAsView(content));
    id spy = NewObjectOf(SpyResponderClass());
    Value responder = WrapperOwning(NewToolkitObject("NSResponder"));
    Msg(HandleOf(responder), "setNextResponder:", spy);

    struct Case {
        const char *what;
        const Value &receiver;
        id next;
        const char *wrapperClass;
    } cases[] = {
        {"a subview's superview", childWrapper, content, "NSViewTKV"},
        {"a content view's window", contentWrapper, HandleOf(window), "NSWindowTKV"},
        {"a responder of a class no part registers", responder, spy, "NSResponderTKV"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Value next = host_.Get(c.receiver, "nextResponder");
        ASSERT_FALSE(next.IsNil());
        EXPECT_EQ(host_.ClassOf(next.AsObject())->name, c.wrapperClass);
        EXPECT_EQ(HandleOf(next), c.next);
    }
    Msg(HandleOf(responder), "setNextResponder:", nil);
    Msg(spy, "release");
}

TEST_F(ResponderTest, UndoManagerAndMenuAreOneWrapperWhileItLives) {
    Value window = NewWindow(NSMakeRect(0, 0, 200, 100));
    id child = NewView();
    Msg(Msg<id>(HandleOf(window), "contentView"), "addSubview:", child);
    Value view = WrapperOwning(child, tkv::WrapAsView);
    id menu = NewToolkitObject("NSMenu");
    Msg(child, "setMenu:", menu);
    Msg(menu, "release");
    // A view in a window finds the window's undo manager.
    id undoManager = Msg<id>(HandleOf(window), "undoManager");
    ASSERT_NE(undoManager, nil);

    struct Case {
        const char *declaration;
        id object;
        const char *wrapperClass;
    } cases[] = {{"undoManager", undoManager, "NSUndoManagerTKV"}, {"menu", menu, "NSMenuTKV"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.declaration);
        {
            Value first = host_.Get(view, c.declaration);
            Value second = host_.Get(view, c.declaration);
            ASSERT_FALSE(first.IsNil());
            EXPECT_EQ(first.AsObject(), second.AsObject());
            EXPECT_EQ(host_.ClassOf(first.AsObject())->name, c.wrapperClass);
            EXPECT_EQ(HandleOf(first), c.object);
            EXPECT_EQ(MappedWrapper(c.object), first.AsObject());
            EXPECT_EQ(host_.RefCount(first.AsObject()), 2);
        }
        EXPECT_EQ(MappedWrapper(c.object), nullptr);
    }
    Value bare = WrapperOwning(NewToolkitObject("NSResponder"));
    EXPECT_TRUE(host_.Get(bare, "undoManager").IsNil());
    EXPECT_TRUE(host_.Get(bare, "menu").IsNil());
}

TEST_F(ResponderTest, SettersPassTheValuesHandleOrNilAndKeepNoReference) {
    id object = NewToolkitObject("NSResponder");
    Value responder = WrapperOwning(object);
    id spy = NewObjectOf(SpyResponderClass());
    Value next = WrapperOwning(spy);
    id menu = NewToolkitObject("NSMenu");
    Value menuWrapper = Value::AdoptObject(tkv::WrapKnown<"NSMenuTKV">(menu));
    Msg(menu, "release");

    struct Case {
        const char *property;
        const char *selector;
        const Value &value;
        const char *traced;
    } cases[] = {
        {"nextResponder", "setNextResponder:", next, "<SpyResponder>"},
        {"nextResponder", "setNextResponder:", Value(), "nil"},
        {"menu", "setMenu:", menuWrapper, "<NSMenu>"},
        {"menu", "setMenu:", Value(), "nil"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.property) + " = " + c.traced);
        int32_t references = c.value.IsNil() ? 0 : host_.RefCount(c.value.AsObject());
        unsigned long spyRetains = TKVRetainCount(spy);
        {
            TraceScope trace;
            host_.Set(responder, c.property, c.value);
            EXPECT_EQ(trace.Lines(), std::vector<std::string>{Line("NSResponder", c.selector, c.traced)});
        }
        if (!c.value.IsNil()) {
            EXPECT_EQ(host_.RefCount(c.value.AsObject()), references);
        }
        EXPECT_EQ(TKVRetainCount(spy), spyRetains) << "the responder does not retain its next responder";
        EXPECT_EQ(Msg<id>(object, c.property), c.value.IsNil() ? nil : HandleOf(c.value));
    }
}

// ---------- Mnemonic ----------

TEST_F(ResponderTest, PerformMnemonicPassesTheTextOrNilAndAnswersTheToolkitsBoolean) {
    Value spy = WrapperOwning(NewObjectOf(SpyResponderClass()));
    EXPECT_TRUE(host_.Call(spy, "performMnemonic", {host::String("&Sp\xC3\xA4ter")}).AsBoolean());
    EXPECT_FALSE(host_.Call(spy, "performMnemonic", {Value()}).AsBoolean());
    EXPECT_EQ(gMnemonics, (std::vector<std::string>{"&Sp\xC3\xA4ter", "<nil>"}));
    {
        TraceScope trace;
        host_.Call(spy, "performMnemonic", {Value()});
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{Line("SpyResponder", "performMnemonic:", "nil")});
    }
    Value plain = WrapperOwning(NewToolkitObject("NSResponder"));
    EXPECT_FALSE(host_.Call(plain, "performMnemonic", {host::String("&Save")}).AsBoolean());
}

// ---------- Toolkit exceptions ----------

// Every method, and both setters, turn the toolkit's exception into an NSExceptionTKV and give
// their default result.
TEST_F(ResponderTest, EveryMethodRaisesNSExceptionTKVWhenTheToolkitRaisesAndGivesItsDefault) {
    Value refusing = WrapperOwning(NewObjectOf(RefusingResponderClass()));
    Value event = NewEventWrapper(NSLeftMouseDown);
    auto expectRefused = [&](const std::string &what, const std::function<void()> &call) {
        SCOPED_TRACE(what);
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const host::ScriptException &e) {
            EXPECT_EQ(e.ClassName(), "NSExceptionTKV");
            EXPECT_EQ(e.Message(), "A Cocoa NSGenericException was not handled: refused");
        }
    };
    size_t calls = 0;
    for (const host::MethodInfo &m : ResponderClass().methods) {
        const host::Declaration &d = m.declaration;
        std::vector<Value> args;
        if (IsEventRow(m)) args.push_back(event);
        if (d.name == "performMnemonic") args.push_back(host::String("&x"));
        if (m.setter) {
            expectRefused(m.declarationText + " (get)", [&] { host_.Get(refusing, d.name); });
            expectRefused(m.declarationText + " (set)", [&] { host_.Set(refusing, d.name, Value()); });
            calls += 2;
        } else {
            expectRefused(m.declarationText, [&] { host_.Call(refusing, d.name, args); });
            ++calls;
        }
    }
    EXPECT_EQ(calls, 125u);

    // Called directly, so that the result can be seen before the host raises; the exception
    // reaches the script with the next call.
    REALobject self = refusing.AsObject();
    Value plain = WrapperOwning(NewToolkitObject("NSResponder"));
    for (const char *getter : {"undoManager", "nextResponder", "menu"}) {
        SCOPED_TRACE(getter);
        for (const host::MethodInfo &m : ResponderClass().methods) {
            if (m.declaration.name == getter) {
                EXPECT_EQ(reinterpret_cast<REALobject (*)(REALobject)>(m.function)(self), nullptr);
            }
        }
        expectRefused("the pending exception", [&] { host_.Call(plain, kWithoutArgument); });
    }
    for (const host::MethodInfo &m : ResponderClass().methods) {
        if (m.declaration.name != "performMnemonic") continue;
        Value text = host::String("&x");
        EXPECT_EQ(reinterpret_cast<RBBoolean (*)(REALobject, REALstring)>(m.function)(self, text.AsString()), 0);
        expectRefused("the pending exception", [&] { host_.Call(plain, kWithoutArgument); });
    }
}

// ---------- Destruction ----------

TEST_F(ResponderTest, DestroyingReleasesTheObjectThenClearsAndReleasesTheTargetHolder) {
    struct Case {
        const char *what;
        std::function<Value()> make;
        std::vector<std::string> released;  // what giving up Handle sends
    } cases[] = {
        {"responder", [] { return WrapperOwning(NewToolkitObject("NSResponder")); }, {"-[NSResponder release]"}},
        {"view", [] { return WrapperOwning(NewView(), tkv::WrapAsView); }, {"-[NSView release]"}},
        {"empty wrapper", [this] { return host_.New("NSResponderTKV"); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Value wrapper = c.make();
        id holder = NewObjectOf(TargetHolderClass());  // the wrapper now owns this retain
        tkv::ResponderDataOf(wrapper.AsObject()).targetHolder = holder;
        gReceived.clear();
        std::vector<std::string> lines;
        {
            TraceScope trace;
            wrapper = Value();
            lines = trace.Lines();
        }
        std::vector<std::string> expected = c.released;
        expected.insert(expected.end(), {"-[SpyTargetHolder clearTarget]", "-[SpyTargetHolder release]"});
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(gReceived, (std::vector<Received>{{"clearTarget", holder, false, nil}}));
    }
}

}  // namespace
}  // namespace classes_test
