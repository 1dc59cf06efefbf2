// Row functions made of one toolkit message, for every bundle of the family: the message goes to
// the wrapped object (or to a toolkit class), each value converted by a conversion
// (tkvrows/Conversions.h). A declaration-table row (tkvrows/Rows.h) names a selector and its
// conversions; the template instantiated for that row is the plain function the host calls.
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

#include <tkvrows/Messaging.h>

#include <tkvsdk/PluginInterface.h>

#include <type_traits>

namespace tkv {

// On 32-bit Intel a structure of more than 8 bytes (a rectangle) comes back through memory that
// the caller provides, and a message to nil leaves that memory as it was. A send for such a
// result to nil is skipped and the result is zero; every other result a message to nil zeroes
// itself.
template <class R> constexpr bool kReturnedInMemory = std::is_class_v<R> && (sizeof(R) > 8);

template <FixedString Selector, class R, class... A> TKV_SEND_INLINE R SendWithZeroDefault(id receiver, A... args) {
    if constexpr (kReturnedInMemory<R>) {
        if (!receiver) return R{};
    }
    return Send<Selector, R>(receiver, args...);
}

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

    // A getter whose empty wrapper answers the zero value converted (a rectangle of zeros...).
    template <FixedString Selector, class C>
    static typename C::Host GetWithZeroDefault(REALobject self) {
        typename C::Host result{};
        Frame::Run([&] { result = C::ToHost(SendWithZeroDefault<Selector, typename C::Toolkit>(Frame::Receiver(self))); });
        return result;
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

    // Two arguments in, one result out (a value and the view it is converted from or to...).
    template <FixedString Selector, class In1, class In2, class Out>
    static typename Out::Host Transform2(REALobject self, typename In1::Host first, typename In2::Host second) {
        typename Out::Host result{};
        Frame::Run([&] {
            result = Out::ToHost(SendWithZeroDefault<Selector, typename Out::Toolkit>(
                Frame::Receiver(self), In1::ToToolkit(first), In2::ToToolkit(second)));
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

    // A toolkit global constant (a notification name...), read through its address: `Address` is
    // a type whose call gives it. An optional constant that the running system lacks (a weak
    // import) has no address and answers the default.
    template <class Address, class C>
    static typename C::Host SharedConstant() {
        typename C::Host result{};
        Frame::Start();
        Frame::Run([&] {
            const typename C::Toolkit *constant = Address{}();
            if (constant) result = C::ToHost(*constant);
        });
        return result;
    }
};

}  // namespace tkv
