// The string conversions live in core/, below the exception bridge that uses them.
#pragma once

#include "core/Strings.h"
