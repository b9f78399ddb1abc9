#pragma once
// The classes whose static members the global options set.
#include "core/kov_widget.h"
#include "modes/kov_settings.h"
