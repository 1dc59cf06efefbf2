// NSUndoManagerTKV: the class record and its declaration tables. Each method is one message to
// the wrapped undo manager; the undo state itself lives in the toolkit object.
#include "classes/ClassRecords.h"
#include "classes/Passthrough.h"

#include <cstddef>
#include <iterator>

namespace tkv {

namespace {

using Level = Integer32<NSInteger>;
using Levels = Integer32<NSUInteger>;

// The instance data: Handle and one word no operation reads or writes.
struct UndoManagerData {
    id handle;
    uint32_t reserved;
};
static_assert(sizeof(UndoManagerData) == 8 && offsetof(UndoManagerData, handle) == 0);

REALmethodDefinition gMethods[] = {
    // The toolkit takes no nil action name: the empty one clears it.
    TKV_SETTER_ROW(setActionName, actionName, string, NonNilString),
    TKV_TRANSFORM_ROW(redoMenuTitleForUndoActionName, actionName, string, NonNilString, string, String),
    TKV_TRANSFORM_ROW(undoMenuTitleForUndoActionName, actionName, string, NonNilString, string, String),
    TKV_ACTION_ROW(removeAllActions),
    TKV_GETTER_ROW(groupingLevel, integer, Level),
    TKV_ACTION_ROW(beginUndoGrouping),
    TKV_ACTION_ROW(endUndoGrouping),
    TKV_ACTION_ROW(disableUndoRegistration),
    TKV_ACTION_ROW(enableUndoRegistration),
    TKV_GETTER_ROW(isUndoRegistrationEnabled, boolean, Boolean),
    TKV_PROPERTY_ROW(groupsByEvent, setGroupsByEvent, boolean, Boolean),
    TKV_PROPERTY_ROW(levelsOfUndo, setLevelsOfUndo, integer, Levels),
    TKV_ACTION_ROW(undo),
    TKV_ACTION_ROW(redo),
    TKV_ACTION_ROW(undoNestedGroup),
    TKV_GETTER_ROW(canUndo, boolean, Boolean),
    TKV_GETTER_ROW(canRedo, boolean, Boolean),
    TKV_GETTER_ROW(isUndoing, boolean, Boolean),
    TKV_GETTER_ROW(isRedoing, boolean, Boolean),
    TKV_GETTER_ROW(undoActionName, string, String),
    TKV_GETTER_ROW(redoActionName, string, String),
    TKV_GETTER_ROW(undoMenuItemTitle, string, String),
    TKV_GETTER_ROW(redoMenuItemTitle, string, String),
};
static_assert(std::size(gMethods) == 23);

}  // namespace

REALclassDefinition &UndoManagerClassRecord() {
    static REALclassDefinition record = MakeWrapperClassRecord(
        {.name = "NSUndoManagerTKV", .dataSize = sizeof(UndoManagerData), .methods = gMethods});
    return record;
}

}  // namespace tkv
