#include "TextControlEvents.h"

namespace tkvscript {

void RaiseTextChange(REALobject) {}

void AddTextControlEventMethods(objc_class *) {}

}  // namespace tkvscript
