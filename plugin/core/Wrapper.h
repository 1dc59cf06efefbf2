// The common wrapper lifecycle. A wrapper's first instance-data word, Handle, is the toolkit
// object it stands for; the host lets scripts write that word directly, with no retain or
// release. So that such a write can neither make the destructor release an object the wrapper
// never retained nor leak the one it did, the plug-in records, per wrapper of its classes (and
// of any subclass, whose instances run the same class constructors), the object that wrapper
// owns; the destructor gives back that object, not whatever Handle holds at the end.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <objc/runtime.h>

namespace tkv {

inline id &HandleOf(REALobject wrapper) { return *InstanceData<id>(wrapper); }
inline id Handle(REALobject wrapper) { return wrapper ? HandleOf(wrapper) : nil; }

// Called by the class constructors: from now on the wrapper's owned object is recorded.
void RegisterWrapper(REALobject wrapper);
// The object the wrapper owns one retain on, or nil.
id OwnedObject(REALobject wrapper);

// Stores an object whose one retain the wrapper now owns (a created object, or one retained
// for the purpose). A wrapper that already owns an object (a constructor called again) gives it
// up first: its map entry and its retain. Wrappers of other parts' classes get Handle alone, as
// the family's contract says; their destructors give it back.
void StoreToolkitObject(REALobject wrapper, id retainedObject);
// The same, and enters the pair in the wrapper map.
void AdoptToolkitObject(REALobject wrapper, id retainedObject);
// The destructors' work: removes the owned object's map entry when it names this wrapper,
// releases the object, clears Handle and forgets the wrapper.
void GiveBackToolkitObject(REALobject wrapper);

// Class constructor and destructor of the window, event and undo manager classes.
void StartToolkitConstructor(REALobject wrapper);
void ReleasingDestructor(REALobject wrapper);

}  // namespace tkv
