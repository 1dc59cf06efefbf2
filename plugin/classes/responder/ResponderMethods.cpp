// NSResponderTKV's method table: the event and action rows of ResponderMethods.def, then the
// responder's undo manager, next responder, menu and mnemonic. View wrappers inherit all of it.
#include "classes/ClassRecords.h"
#include "classes/Passthrough.h"
#include "classes/responder/Responder.h"

#include <iterator>

namespace tkv {

namespace {

using EventArgument = KnownWrapper<"NSEventTKV">;
using UndoManagerWrapper = KnownWrapper<"NSUndoManagerTKV">;
using MenuWrapper = KnownWrapper<"NSMenuTKV">;

REALmethodDefinition gMethods[] = {
#define TKV_RESPONDER_EVENT(name) {Fn(Set<#name ":", EventArgument>), nullptr, #name "(e as NSEventTKV)", kMethodFlags},
#define TKV_RESPONDER_ACTION(name) {Fn(ActionWithSender<#name ":">), nullptr, #name, kMethodFlags},
#define TKV_RESPONDER_ACTION_WITHOUT_SENDER(name) {Fn(Action<#name>), nullptr, #name, kMethodFlags},
#include "classes/responder/ResponderMethods.def"

    {Fn(Get<"undoManager", UndoManagerWrapper>), nullptr, "undoManager as NSUndoManagerTKV", kMethodFlags},
    // The setters pass the value's Handle on; they neither retain it nor keep the wrapper.
    {Fn(Get<"nextResponder", ResponderWrapper>), Fn(Set<"setNextResponder:", ResponderWrapper>),
     "nextResponder as NSResponderTKV", kMethodFlags},
    {Fn(Get<"menu", MenuWrapper>), Fn(Set<"setMenu:", MenuWrapper>), "menu as NSMenuTKV", kMethodFlags},
    {Fn(Transform<"performMnemonic:", String, Boolean>), nullptr, "performMnemonic(theString as string) as boolean",
     kMethodFlags},
};

#define TKV_RESPONDER_EVENT(name) +1
constexpr int kEventRows = 0
#include "classes/responder/ResponderMethods.def"
    ;

#define TKV_RESPONDER_ACTION(name) +1
#define TKV_RESPONDER_ACTION_WITHOUT_SENDER(name) +1
constexpr int kActionRows = 0
#include "classes/responder/ResponderMethods.def"
    ;

static_assert(kEventRows == 25);
static_assert(kActionRows == 94);
static_assert(std::size(gMethods) == 123);

}  // namespace

std::span<REALmethodDefinition> ResponderMethodTable() { return gMethods; }

}  // namespace tkv
