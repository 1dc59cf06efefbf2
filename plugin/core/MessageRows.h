// Row functions made of one toolkit message, for every bundle of the family: the message goes to
// the wrapped object (or to a toolkit class), each value converted by a conversion
// (core/Conversions.h). A declaration-table row names a selector and its conversions; the
// template instantiated for that row is the plain function the host calls.
//
// A bundle instantiates MessageRows with its frame, which says how its operations reach the
// toolkit:
//
//   struct Frame {
//       static id Receiver(REALobject self);                  // the wrapped object; nil for nil
//       static void Start();                                  // starts the toolkit side
//       template <class Body> static void Run(Body &&body);   // runs one guarded operation
//   };
#pragma once

#include "core/Messaging.h"

#include <tkvsdk/PluginInterface.h>

namespace tkv {

template <class Frame>
struct MessageRows {
    // ---------- Operations on the wrapped object ----------

    // A getter: the message without arguments, its result converted.
    template <FixedString Selector, class C>
    static typename C::Host Get(REALobject self) {
        typename C::Host result{};
        Frame::Run([&] { result = C::ToHost(Send<Selector, typename C::Toolkit>(Frame::Receiver(self))); });
        return result;
    }

    // A setter (or a method with one argument and no result).
    template <FixedString Selector, class C>
    static void Set(REALobject self, typename C::Host value) {
        Frame::Run([&] { Send<Selector>(Frame::Receiver(self), C::ToToolkit(value)); });
    }

    // One argument in, one result out.
    template <FixedString Selector, class In, class Out>
    static typename Out::Host Transform(REALobject self, typename In::Host value) {
        typename Out::Host result{};
        Frame::Run([&] {
            result = Out::ToHost(Send<Selector, typename Out::Toolkit>(Frame::Receiver(self), In::ToToolkit(value)));
        });
        return result;
    }

    // An action without arguments; any result is dropped.
    template <FixedString Selector>
    static void Action(REALobject self) {
        Frame::Run([&] { Send<Selector>(Frame::Receiver(self)); });
    }

    // An action message whose sender is the receiving toolkit object itself.
    template <FixedString Selector>
    static void ActionWithSender(REALobject self) {
        Frame::Run([&] {
            id receiver = Frame::Receiver(self);
            Send<Selector>(receiver, receiver);
        });
    }

    // ---------- Shared methods: messages to a toolkit class; each starts the toolkit first ----------

    template <FixedString ClassName, FixedString Selector, class C>
    static typename C::Host SharedGet() {
        typename C::Host result{};
        Frame::Start();
        Frame::Run([&] { result = C::ToHost(Send<Selector, typename C::Toolkit>(ClassNamed<ClassName>())); });
        return result;
    }

    template <FixedString ClassName, FixedString Selector, class C>
    static void SharedSet(typename C::Host value) {
        Frame::Start();
        Frame::Run([&] { Send<Selector>(ClassNamed<ClassName>(), C::ToToolkit(value)); });
    }
};

}  // namespace tkv
