// The responder instance record, shared by NSResponderTKV and NSViewTKV wrappers.
#pragma once

#include <tkvsdk/PluginInterface.h>
#include "core/Wrapper.h"

#include <objc/runtime.h>

#include <span>

namespace tkv {

struct ResponderData {
    id handle;
    uint32_t reserved1;
    id targetHolder;  // an auxiliary object the wrapper owns one retain on; sent clearTarget when given up
    uint32_t reserved3;
    void (*constructedCallback)(REALobject wrapper);
    uint32_t reserved5;
};
static_assert(sizeof(ResponderData) == 24);

inline ResponderData &ResponderDataOf(REALobject wrapper) { return *InstanceData<ResponderData>(wrapper); }

// The responder's methods, which view wrappers inherit.
std::span<REALmethodDefinition> ResponderMethodTable();

}  // namespace tkv
