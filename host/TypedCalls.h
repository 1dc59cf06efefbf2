// The commonest uses of a member, read and assigned through a property or a computed property of
// any kind, called with a typed C call of the entry's own signature: `Storage f(REALobject)` for
// a getter, `void f(REALobject, Storage)` for its setter, and the same with the property's
// parameter word for property entries. Chosen once when the member is resolved, from its
// declaration (an extension's member is called as its class's own); a use the choice does not
// cover (a shared member, a direct field, a missing function) takes the general path of FfiCall.
// Each keeps what the general path does: the call counts as nested, the value goes through the
// host's conversions unless it is of the declared kind itself, a result that is a reference is
// adopted, and a raise by the callee surfaces once the call returns. Private to the TKVHost library.
#pragma once

#include "HostState.h"

namespace host {

struct Member;

using TypedRead = Value (*)(Host::State &state, const Member &member, REALobject self);
using TypedWrite = void (*)(Host::State &state, const Member &member, REALobject self, const Value &value,
                            const ClassInfo *valueAs);

// The typed read and write of a resolved member, or nullptr where the general path serves.
TypedRead TypedReadOf(const Member &member);
TypedWrite TypedWriteOf(const Member &member);

}  // namespace host
