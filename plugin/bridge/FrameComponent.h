// One component of a frame rectangle, for the properties that read and set a view's or a
// window's frame a number at a time.
#pragma once

#include <Foundation/NSGeometry.h>

namespace tkv {

enum class FrameComponent { Left, Top, Width, Height };

template <FrameComponent Component> float &ComponentOf(NSRect &frame) {
    if constexpr (Component == FrameComponent::Left) return frame.origin.x;
    if constexpr (Component == FrameComponent::Top) return frame.origin.y;
    if constexpr (Component == FrameComponent::Width) return frame.size.width;
    if constexpr (Component == FrameComponent::Height) return frame.size.height;
}

// Whether setting the component moves the frame (the origin) rather than resizing it.
constexpr bool IsOrigin(FrameComponent component) {
    return component == FrameComponent::Left || component == FrameComponent::Top;
}

}  // namespace tkv
