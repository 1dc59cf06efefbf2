// NSViewTKV: the frame properties and the messages that take a point or a size as two doubles.
// Templates instantiated per row of the view's tables.
#pragma once

#include "bridge/FrameComponent.h"
#include "classes/Passthrough.h"

#include <Foundation/NSGeometry.h>

namespace tkv::view {

// Property getter: one component of the frame, widened exactly.
template <FrameComponent Component> double GetFrameComponent(REALobject self, uint32_t) {
    double result = 0.0;
    ToolkitGuard([&] {
        NSRect frame = SendWithZeroDefault<"frame", NSRect>(Handle(self));
        result = ComponentOf<Component>(frame);
    });
    return result;
}

// Property setter: the component rounded to float32 replaces its toolkit value; only the pair it
// belongs to is sent back, the origin or the size, with its other half as the toolkit had it.
template <FrameComponent Component> void SetFrameComponent(REALobject self, uint32_t, double value) {
    ToolkitGuard([&] {
        id view = Handle(self);
        NSRect frame = SendWithZeroDefault<"frame", NSRect>(view);
        ComponentOf<Component>(frame) = static_cast<float>(value);
        if constexpr (IsOrigin(Component))
            Send<"setFrameOrigin:">(view, frame.origin);
        else
            Send<"setFrameSize:">(view, frame.size);
    });
}

// A point (left, top) or a size (width, height) from two script doubles, each rounded to float32.
template <FixedString Selector, class Pair> void SetPair(REALobject self, double first, double second) {
    ToolkitGuard([&] { Send<Selector>(Handle(self), Pair{static_cast<float>(first), static_cast<float>(second)}); });
}

}  // namespace tkv::view
