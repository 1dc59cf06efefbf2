// The wrapper registry: the one home of wrapper identity and ownership in the plug-in. It keeps
// two records, and every change to either goes through the operations below:
//
// - the family's shared map (tkvsdk/WrapperMap.h), toolkit object to the wrapper that stands for
//   it, which this plug-in finds or publishes at start-up and shares with the sibling parts;
// - per wrapper of this plug-in's classes (and of any subclass, whose instances run the same
//   class constructors), the object that wrapper owns one retain on.
//
// A wrapper's first instance-data word, Handle, is the toolkit object it stands for; the host
// lets scripts write that word directly, with no retain or release. The registry therefore
// trusts its own record, not Handle, for what a wrapper owns. Its invariants:
//
// - A registered wrapper owns at most one object and one retain on it; giving back releases
//   exactly that object, whatever Handle holds by then.
// - A map entry is made only for an object a wrapper owns a retain on (so a key is a live
//   object), and an object keeps its first entry while that wrapper lives.
// - A wrapper gives up only the entry that names it: a second wrapper of a mapped object leaves
//   the first one's entry alone, when it changes its object and when it dies.
// - Wrappers of the sibling parts' classes are never registered here: they get Handle and, where
//   asked, a map entry; their own destructors give both back under the same rules.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <CoreFoundation/CoreFoundation.h>
#include <objc/runtime.h>

namespace tkv {

inline id &HandleOf(REALobject wrapper) { return *InstanceData<id>(wrapper); }
inline id Handle(REALobject wrapper) { return wrapper ? HandleOf(wrapper) : nil; }

// Start-up's step: adopts the map another part published, or creates and publishes one.
void AttachSharedWrapperMap();
// The shared map: nil until start-up, and nil for good when it could be neither found nor made.
CFMutableDictionaryRef SharedWrapperMap();

// Register: called by the class constructors; from now on the wrapper's owned object is kept.
void RegisterWrapper(REALobject wrapper);
// The object the wrapper owns one retain on, or nil.
id OwnedObject(REALobject wrapper);

// Find: the wrapper the map names for the object (whichever part entered it), or nullptr.
REALobject MapLookUp(id object);

// Stores an object whose one retain the wrapper now owns (a created object, or one retained
// for the purpose) in Handle. A registered wrapper that already owns an object (a constructor
// called again) gives it up first: its own map entry and its retain.
void StoreToolkitObject(REALobject wrapper, id retainedObject);
// Adopt: the same, and enters the pair in the map unless the object is already mapped.
void AdoptToolkitObject(REALobject wrapper, id retainedObject);
// Give back and unregister, the destructors' work: removes the owned object's map entry when
// it names this wrapper, releases the object, clears Handle and forgets the wrapper.
void GiveBackToolkitObject(REALobject wrapper);

// Class constructor and destructor of the window, event and undo manager classes.
void StartToolkitConstructor(REALobject wrapper);
void ReleasingDestructor(REALobject wrapper);

}  // namespace tkv
