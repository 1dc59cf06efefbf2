// Deallocation without unbounded nesting. An object's dealloc releases what it holds, and that
// may be the last reference to another object whose dealloc releases the next: a chain of
// 100,000 nested views would nest 100,000 deallocs on the stack, and the process would die of
// it. So, as CPython's trashcan does, once deallocs are nested kNestingLimit deep, an object whose
// last reference goes is put on a list instead, and the outermost dealloc, once it has returned,
// deallocates what the list holds, each again with the whole depth to use. A tree shallower than
// the limit is torn down exactly as before, in the same order; a deeper one is gone, every
// object, by the time the release that started it returns.
//
// An object waiting on the list has no owner left: nothing can reach it to send it a message.
// A dealloc that raises leaves what is on the list to the next outermost dealloc.
#include <vector>

#include "RuntimePrivate.h"

namespace platform {
namespace {

constexpr int kNestingLimit = 50;

int gNesting = 0;  // deallocs running now, one inside another

std::vector<id> &Deferred() {
    static auto *list = new std::vector<id>;  // never destroyed: objects die until the end
    return *list;
}

void SendDealloc(id obj) {
    struct Nested {
        Nested() { ++gNesting; }
        ~Nested() { --gNesting; }
    } nested;
    objc::Send<void>(obj, Sel<"dealloc">());
}

}  // namespace

void rt::Deallocate(id obj) {
    if (gNesting >= kNestingLimit) {
        Deferred().push_back(obj);
        return;
    }
    SendDealloc(obj);
    if (gNesting != 0) return;
    std::vector<id> &deferred = Deferred();
    while (!deferred.empty()) {
        id next = deferred.back();
        deferred.pop_back();
        SendDealloc(next);
    }
}

}  // namespace platform
