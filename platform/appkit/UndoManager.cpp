// NSUndoManager: undo groups (nested), undo registration on and off, the undo and redo stacks
// and the titles of the Undo and Redo menu items.
//
// Registrations go into the innermost open group. With groupsByEvent (the default) a
// registration made while no group is open opens one, which the end of the run loop's pass
// closes (TKVRunLoopPassEnded, or TKVUndoManagerEndEvent for one manager, stands in for the run
// loop's observer) or -undo closes. A closed top-level group
// with no actions is dropped. Undoing a group performs its actions in reverse order inside a
// new group that goes on the redo stack under the same action name; redoing does the same
// towards the undo stack. Targets are not retained, the registered objects are.
//
// prepareWithInvocationTarget: answers the manager itself, set to record the next message it
// does not implement: the runtime hands that message over as an NSInvocation
// (forwardInvocation:), which is kept, its arguments retained but not its target, and sent to
// the target when the group is undone. It is registered under the same rules as
// registerUndoWithTarget:selector:object:.
//
// With levelsOfUndo set, a stack that grows past it loses its oldest group: the stacks are
// double-ended, so dropping the oldest costs the same however many groups are kept.
#include "AppKitObjects.h"

#include <TKVPlatform/AppKitTesting.h>

#include <algorithm>
#include <deque>
#include <memory>

using appkit::Sel;

namespace {

struct UndoGroup;

// One registered action (a selector and its object, or a whole invocation), or a nested
// group.
struct UndoItem {
    id target = nil;
    SEL selector = nullptr;
    platform::Strong object;
    platform::Strong invocation;
    std::unique_ptr<UndoGroup> group;
};

struct UndoGroup {
    std::vector<UndoItem> items;
    platform::Strong actionName;
    // Made by a test with no actions: undoing it leaves the same kind of group to redo.
    bool placeholder = false;
};

using GroupStack = std::deque<std::unique_ptr<UndoGroup>>;

}  // namespace

struct TKV_INTERNAL NSUndoManagerObject : objc_object {
    GroupStack undoStack;  // top is back()
    GroupStack redoStack;
    std::vector<std::unique_ptr<UndoGroup>> openGroups;  // innermost is back()
    size_t internalDepth = 0;  // open groups that -undo/-redo opened themselves
    bool eventGroupOpen = false;
    long disableCount = 0;
    BOOL groupsByEvent = YES;
    NSUInteger levelsOfUndo = 0;  // 0: unlimited
    enum class Mode { Idle, Undoing, Redoing } mode = Mode::Idle;
    bool preparedForInvocation = false;  // prepareWithInvocationTarget: waits for its message
    id invocationTarget = nil;  // not retained, like every target
    ~NSUndoManagerObject();
};

namespace {

Class gUndoManagerClass = Nil;
using Mode = NSUndoManagerObject::Mode;

NSUndoManagerObject *AsUndoManager(id obj, const char *caller) {
    auto *u = platform::As<NSUndoManagerObject>(obj, gUndoManagerClass);
    if (!u) platform::Fatal("%s: %s is not an NSUndoManager", caller, obj ? object_getClassName(obj) : "nil");
    return u;
}

bool HasActions(const UndoGroup &g) {
    for (const UndoItem &item : g.items)
        if (!item.group || HasActions(*item.group)) return true;
    return g.placeholder;
}

void Trim(GroupStack &stack, NSUInteger levels) {
    while (levels && stack.size() > levels) stack.pop_front();
}

// The managers whose groupsByEvent group is open, waiting for the end of the run loop's pass.
// Not retained: a manager leaves the list when it closes the group or goes away.
std::vector<NSUndoManagerObject *> gAwaitingPassEnd;

void AwaitPassEnd(NSUndoManagerObject *u) { gAwaitingPassEnd.push_back(u); }
void StopAwaitingPassEnd(NSUndoManagerObject *u) {
    auto it = std::find(gAwaitingPassEnd.begin(), gAwaitingPassEnd.end(), u);
    if (it != gAwaitingPassEnd.end()) gAwaitingPassEnd.erase(it);
}

void PushClosed(NSUndoManagerObject *u, std::unique_ptr<UndoGroup> g) {
    GroupStack &stack = u->mode == Mode::Undoing ? u->redoStack : u->undoStack;
    stack.push_back(std::move(g));
    Trim(stack, u->levelsOfUndo);
}

// Closes the innermost open group: into its parent, or onto a stack at the top level.
void CloseGroup(NSUndoManagerObject *u) {
    std::unique_ptr<UndoGroup> g = std::move(u->openGroups.back());
    u->openGroups.pop_back();
    if (u->openGroups.empty() && u->eventGroupOpen) {
        u->eventGroupOpen = false;
        StopAwaitingPassEnd(u);
    }
    if (!HasActions(*g)) return;
    if (!u->openGroups.empty()) {
        UndoItem item;
        item.group = std::move(g);
        u->openGroups.back()->items.push_back(std::move(item));
    } else {
        PushClosed(u, std::move(g));
    }
}

void BeginUndoGrouping(NSUndoManagerObject *self, SEL) {
    self->openGroups.push_back(std::make_unique<UndoGroup>());
}

void EndUndoGrouping(NSUndoManagerObject *self, SEL) {
    if (self->openGroups.size() <= self->internalDepth)
        platform::Raise(NSInternalInconsistencyException,
                   "-[NSUndoManager endUndoGrouping]: endUndoGrouping called with no matching begin");
    CloseGroup(self);
}

NSInteger GroupingLevel(NSUndoManagerObject *self, SEL) { return (NSInteger)self->openGroups.size(); }

void DisableUndoRegistration(NSUndoManagerObject *self, SEL) { ++self->disableCount; }
void EnableUndoRegistration(NSUndoManagerObject *self, SEL) {
    if (self->disableCount == 0)
        platform::Raise(NSInternalInconsistencyException,
                   "-[NSUndoManager enableUndoRegistration]: enableUndoRegistration may only be invoked "
                   "after disableUndoRegistration");
    --self->disableCount;
}
BOOL IsUndoRegistrationEnabled(NSUndoManagerObject *self, SEL) { return self->disableCount == 0; }

BOOL GroupsByEvent(NSUndoManagerObject *self, SEL) { return self->groupsByEvent; }
void SetGroupsByEvent(NSUndoManagerObject *self, SEL, BOOL flag) { self->groupsByEvent = flag ? YES : NO; }
NSUInteger LevelsOfUndo(NSUndoManagerObject *self, SEL) { return self->levelsOfUndo; }
void SetLevelsOfUndo(NSUndoManagerObject *self, SEL, NSUInteger levels) {
    self->levelsOfUndo = levels;
    Trim(self->undoStack, levels);
    Trim(self->redoStack, levels);
}

// Puts an action into the innermost open group, opening the event's group when none is open
// and groupsByEvent allows it; while neither undoing nor redoing, a new action clears redo.
void AddAction(NSUndoManagerObject *self, UndoItem item, const char *caller) {
    if (self->openGroups.empty()) {
        if (!self->groupsByEvent)
            platform::Raise(NSInternalInconsistencyException, "-[NSUndoManager %s]: must begin a group before registering undo",
                       caller);
        BeginUndoGrouping(self, nullptr);
        self->eventGroupOpen = true;
        AwaitPassEnd(self);
    }
    self->openGroups.back()->items.push_back(std::move(item));
    if (self->mode == Mode::Idle) self->redoStack.clear();
}

void RegisterUndo(NSUndoManagerObject *self, SEL, id target, SEL selector, id object) {
    if (!selector)
        platform::Raise(NSInvalidArgumentException,
                   "-[NSUndoManager registerUndoWithTarget:selector:object:]: selector is NULL");
    if (self->disableCount > 0) return;
    UndoItem item;
    item.target = target;
    item.selector = selector;
    item.object = object;
    AddAction(self, std::move(item), "registerUndoWithTarget:selector:object:");
}

id PrepareWithInvocationTarget(NSUndoManagerObject *self, SEL, id target) {
    self->preparedForInvocation = true;
    self->invocationTarget = target;
    return self;
}

// The prepared target describes the message; otherwise the manager answers for itself.
id UndoMethodSignature(NSUndoManagerObject *self, SEL, SEL sel) {
    if (self->preparedForInvocation && self->invocationTarget)
        return objc::Send<id>(self->invocationTarget, Sel<"methodSignatureForSelector:">(), sel);
    return objc::SendSuper<id>(self, objc_getClass("NSObject"), Sel<"methodSignatureForSelector:">(), sel);
}

void UndoForwardInvocation(NSUndoManagerObject *self, SEL, id invocation) {
    if (!self->preparedForInvocation) {
        objc::SendSuper<void>(self, objc_getClass("NSObject"), Sel<"forwardInvocation:">(), invocation);
        return;
    }
    self->preparedForInvocation = false;
    id target = self->invocationTarget;
    self->invocationTarget = nil;
    if (self->disableCount > 0) return;
    objc::Send<void>(invocation, Sel<"setTarget:">(), (id)nil);  // the target is not retained
    objc::Send<void>(invocation, Sel<"retainArguments">());
    UndoItem item;
    item.target = target;
    item.selector = objc::Send<SEL>(invocation, Sel<"selector">());
    item.invocation = invocation;
    AddAction(self, std::move(item), "forwardInvocation:");
}

void Perform(const UndoGroup &g) {
    for (auto it = g.items.rbegin(); it != g.items.rend(); ++it) {
        if (it->group)
            Perform(*it->group);
        else if (it->invocation)
            objc::Send<void>(it->invocation.get(), Sel<"invokeWithTarget:">(), it->target);
        else
            objc::Send<void>(it->target, it->selector, it->object.get());
    }
}

// Takes the top group off `from`, performs it in `mode` and leaves what it registered, under
// the same action name, on the other stack.
void Replay(NSUndoManagerObject *u, GroupStack &from, Mode mode) {
    if (from.empty()) return;
    std::unique_ptr<UndoGroup> g = std::move(from.back());
    from.pop_back();
    size_t depth = u->openGroups.size();
    u->mode = mode;
    auto mirror = std::make_unique<UndoGroup>();
    mirror->actionName = g->actionName;
    u->openGroups.push_back(std::move(mirror));
    u->internalDepth = depth + 1;
    auto finish = [&] {
        u->openGroups.resize(depth + 1);  // groups an action left open are dropped
        UndoGroup &made = *u->openGroups.back();
        if (g->placeholder && !HasActions(made)) made.placeholder = true;
        CloseGroup(u);  // onto the redo stack while undoing, the undo stack while redoing
        u->mode = Mode::Idle;
        u->internalDepth = 0;
    };
    try {
        Perform(*g);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void UndoNestedGroup(NSUndoManagerObject *self, SEL) {
    if (self->mode != Mode::Idle)
        platform::Raise(NSInternalInconsistencyException, "-[NSUndoManager undoNestedGroup]: called while %s",
                   self->mode == Mode::Undoing ? "undoing" : "redoing");
    if (!self->openGroups.empty())
        platform::Raise(NSInternalInconsistencyException,
                   "-[NSUndoManager undoNestedGroup]: undoNestedGroup called with open nested group");
    Replay(self, self->undoStack, Mode::Undoing);
}

// Closes the top-level group first; more than one open group is a nesting error.
void Undo(NSUndoManagerObject *self, SEL) {
    if (self->mode != Mode::Idle)
        platform::Raise(NSInternalInconsistencyException, "-[NSUndoManager undo]: called while %s",
                   self->mode == Mode::Undoing ? "undoing" : "redoing");
    if (self->openGroups.size() > 1)
        platform::Raise(NSInternalInconsistencyException,
                   "-[NSUndoManager undo]: undo was called with too many nested undo groups");
    if (self->openGroups.size() == 1) CloseGroup(self);
    UndoNestedGroup(self, nullptr);
}

void Redo(NSUndoManagerObject *self, SEL) {
    if (self->mode == Mode::Undoing)
        platform::Raise(NSInternalInconsistencyException, "-[NSUndoManager redo]: redo called while undoing");
    if (self->mode == Mode::Redoing)
        platform::Raise(NSInternalInconsistencyException, "-[NSUndoManager redo]: redo called while redoing");
    if (!self->openGroups.empty())
        platform::Raise(NSInternalInconsistencyException, "-[NSUndoManager redo]: redo called with open undo group");
    Replay(self, self->redoStack, Mode::Redoing);
}

// An open top-level group with actions counts: -undo would close and undo it.
const UndoGroup *NextToUndo(const NSUndoManagerObject *u) {
    if (u->mode == Mode::Idle && !u->openGroups.empty() && HasActions(*u->openGroups.front()))
        return u->openGroups.front().get();
    return u->undoStack.empty() ? nullptr : u->undoStack.back().get();
}
const UndoGroup *NextToRedo(const NSUndoManagerObject *u) {
    return u->redoStack.empty() ? nullptr : u->redoStack.back().get();
}

BOOL CanUndo(NSUndoManagerObject *self, SEL) { return NextToUndo(self) != nullptr; }
BOOL CanRedo(NSUndoManagerObject *self, SEL) { return NextToRedo(self) != nullptr; }
BOOL IsUndoing(NSUndoManagerObject *self, SEL) { return self->mode == Mode::Undoing; }
BOOL IsRedoing(NSUndoManagerObject *self, SEL) { return self->mode == Mode::Redoing; }

// Clears both stacks and turns registration back on, as Cocoa documents.
void RemoveAllActions(NSUndoManagerObject *self, SEL) {
    self->undoStack.clear();
    self->redoStack.clear();
    self->disableCount = 0;
}

void RemoveTargetFrom(UndoGroup &g, id target) {
    std::erase_if(g.items, [&](UndoItem &item) {
        if (item.group) {
            RemoveTargetFrom(*item.group, target);
            return !HasActions(*item.group);
        }
        return item.target == target;
    });
}
void RemoveTargetFrom(GroupStack &stack, id target) {
    for (auto &g : stack) RemoveTargetFrom(*g, target);
    std::erase_if(stack, [](const std::unique_ptr<UndoGroup> &g) { return !HasActions(*g); });
}
void RemoveAllActionsWithTarget(NSUndoManagerObject *self, SEL, id target) {
    RemoveTargetFrom(self->undoStack, target);
    RemoveTargetFrom(self->redoStack, target);
    for (auto &g : self->openGroups) RemoveTargetFrom(*g, target);
}

// The name goes to the group being built (also the redo group while undoing), else to the
// group on top of the undo stack. A nil name clears it.
void SetActionName(NSUndoManagerObject *self, SEL, id name) {
    UndoGroup *g = !self->openGroups.empty() ? self->openGroups.front().get()
                   : !self->undoStack.empty() ? self->undoStack.back().get()
                                              : nullptr;
    if (g) g->actionName = name;
}

id NameOf(const UndoGroup *g) { return g && g->actionName ? g->actionName.get() : TKVConstantString(""); }
id UndoActionName(NSUndoManagerObject *self, SEL) { return NameOf(NextToUndo(self)); }
id RedoActionName(NSUndoManagerObject *self, SEL) { return NameOf(NextToRedo(self)); }

id MenuTitle(const char *verb, id actionName) {
    std::string name = platform::UTF8(actionName);
    return platform::MakeString(name.empty() ? std::string(verb) : std::string(verb) + " " + name);
}
id UndoMenuTitleFor(NSUndoManagerObject *, SEL, id name) { return MenuTitle("Undo", name); }
id RedoMenuTitleFor(NSUndoManagerObject *, SEL, id name) { return MenuTitle("Redo", name); }
id UndoMenuItemTitle(NSUndoManagerObject *self, SEL) {
    return objc::Send<id>(self, Sel<"undoMenuTitleForUndoActionName:">(), UndoActionName(self, nullptr));
}
id RedoMenuItemTitle(NSUndoManagerObject *self, SEL) {
    return objc::Send<id>(self, Sel<"redoMenuTitleForUndoActionName:">(), RedoActionName(self, nullptr));
}

void PushPlaceholder(GroupStack &stack, NSUndoManagerObject *u, const char *actionName) {
    auto g = std::make_unique<UndoGroup>();
    g->placeholder = true;
    if (actionName) g->actionName = platform::Strong::Adopt(platform::NewString(actionName));
    stack.push_back(std::move(g));
    Trim(stack, u->levelsOfUndo);
}

// The event's group is closed when it is the only one open; a group the code opened itself
// inside it and left open is the code's to close, so nothing is closed then.
void EndEvent(NSUndoManagerObject *u) {
    if (u->eventGroupOpen && u->openGroups.size() == 1 && u->mode == Mode::Idle) CloseGroup(u);
}

}  // namespace

NSUndoManagerObject::~NSUndoManagerObject() {
    if (eventGroupOpen) StopAwaitingPassEnd(this);
}

namespace appkit {

Class UndoManagerClass() { return gUndoManagerClass; }

void DefineUndoManagerClass() {
    gUndoManagerClass = platform::DefineClass<NSUndoManagerObject>("NSUndoManager", objc_getClass("NSObject"));
    platform::AddMethods(gUndoManagerClass, {
        platform::Method("beginUndoGrouping", &BeginUndoGrouping),
        platform::Method("endUndoGrouping", &EndUndoGrouping),
        platform::Method("groupingLevel", &GroupingLevel),
        platform::Method("disableUndoRegistration", &DisableUndoRegistration),
        platform::Method("enableUndoRegistration", &EnableUndoRegistration),
        platform::Method("isUndoRegistrationEnabled", &IsUndoRegistrationEnabled),
        platform::Method("groupsByEvent", &GroupsByEvent),
        platform::Method("setGroupsByEvent:", &SetGroupsByEvent),
        platform::Method("levelsOfUndo", &LevelsOfUndo),
        platform::Method("setLevelsOfUndo:", &SetLevelsOfUndo),
        platform::Method("registerUndoWithTarget:selector:object:", &RegisterUndo),
        platform::Method("prepareWithInvocationTarget:", &PrepareWithInvocationTarget),
        platform::Method("methodSignatureForSelector:", &UndoMethodSignature),
        platform::Method("forwardInvocation:", &UndoForwardInvocation),
        platform::Method("undo", &Undo),
        platform::Method("redo", &Redo),
        platform::Method("undoNestedGroup", &UndoNestedGroup),
        platform::Method("canUndo", &CanUndo),
        platform::Method("canRedo", &CanRedo),
        platform::Method("isUndoing", &IsUndoing),
        platform::Method("isRedoing", &IsRedoing),
        platform::Method("removeAllActions", &RemoveAllActions),
        platform::Method("removeAllActionsWithTarget:", &RemoveAllActionsWithTarget),
        platform::Method("setActionName:", &SetActionName),
        platform::Method("undoActionName", &UndoActionName),
        platform::Method("redoActionName", &RedoActionName),
        platform::Method("undoMenuItemTitle", &UndoMenuItemTitle),
        platform::Method("redoMenuItemTitle", &RedoMenuItemTitle),
        platform::Method("undoMenuTitleForUndoActionName:", &UndoMenuTitleFor),
        platform::Method("redoMenuTitleForUndoActionName:", &RedoMenuTitleFor),
    });
}

}  // namespace appkit

extern "C" {

void TKVUndoManagerPushUndoGroup(id undoManager, const char *actionName) {
    NSUndoManagerObject *u = AsUndoManager(undoManager, "TKVUndoManagerPushUndoGroup");
    PushPlaceholder(u->undoStack, u, actionName);
}
void TKVUndoManagerPushRedoGroup(id undoManager, const char *actionName) {
    NSUndoManagerObject *u = AsUndoManager(undoManager, "TKVUndoManagerPushRedoGroup");
    PushPlaceholder(u->redoStack, u, actionName);
}
NSUInteger TKVUndoManagerUndoCount(id undoManager) {
    return AsUndoManager(undoManager, "TKVUndoManagerUndoCount")->undoStack.size();
}
NSUInteger TKVUndoManagerRedoCount(id undoManager) {
    return AsUndoManager(undoManager, "TKVUndoManagerRedoCount")->redoStack.size();
}
void TKVUndoManagerEndEvent(id undoManager) {
    EndEvent(AsUndoManager(undoManager, "TKVUndoManagerEndEvent"));
}

void TKVRunLoopPassEnded(void) {
    std::vector<NSUndoManagerObject *> waiting = gAwaitingPassEnd;  // closing changes the list
    for (NSUndoManagerObject *u : waiting)
        if (std::find(gAwaitingPassEnd.begin(), gAwaitingPassEnd.end(), u) != gAwaitingPassEnd.end()) EndEvent(u);
}

}  // extern "C"
