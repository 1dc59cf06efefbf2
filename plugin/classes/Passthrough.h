// The plug-in's frame for the family's pass-through rows (tkvrows/MessageRows.h, written in the
// tables with tkvrows/Rows.h): the receiver is the wrapper's Handle, shared methods start the
// toolkit with EnsureToolkitStarted, and every operation runs inside ToolkitGuard. The
// conversions the rows name are the family's and the plug-in's own (bridge/Conversions.h).
#pragma once

#include "bridge/Conversions.h"
#include "core/ExceptionBridge.h"
#include "core/Startup.h"
#include "core/Wrapper.h"

#include <tkvrows/MessageRows.h>
#include <tkvrows/Rows.h>

#include <utility>

namespace tkv {

struct PluginFrame {
    static id Receiver(REALobject self) { return Handle(self); }
    static void Start() { EnsureToolkitStarted(); }
    template <class Body> static void Run(Body &&body) { ToolkitGuard(std::forward<Body>(body)); }
};
using Rows = MessageRows<PluginFrame>;

}  // namespace tkv
