// The host events of the text controls (TextField, TextArea): TextChange, and the key and mouse
// events every control raises, from the messages their text views receive.
#pragma once

#include <tkvsdk/PluginInterface.h>

struct objc_class;

namespace tkvscript {

// Raises the control's TextChange event: its text has changed, by the user or by the script.
void RaiseTextChange(REALobject control);
// Adds to a text view class what turns its key and mouse messages into the control's events
// before the text view handles them.
void AddTextControlEventMethods(objc_class *viewClass);

}  // namespace tkvscript
