// NSWindowTKV: the parts of the class record kept in files of their own.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <cstddef>
#include <span>

namespace tkv::window {

constexpr std::size_t kMethodCount = 140;
constexpr std::size_t kComputedPropertyCount = 54;  // method entries with a getter and a setter
constexpr std::size_t kSharedMethodCount = 19;
constexpr std::size_t kConstantCount = 42;

// The window notification names (WindowNotifications.cpp).
std::span<REALmethodDefinition> SharedMethodTable();
// The constants (WindowConstants.cpp).
std::span<REALconstant> ConstantTable();

}  // namespace tkv::window
