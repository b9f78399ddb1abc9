#pragma once
// The classes whose static members the global options set.
#include "modes/kov_settings.h"
#include "core/kov_widget.h"
