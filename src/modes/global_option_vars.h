#pragma once
// The classes whose static members the global options set.
#include "app/kov_edit.h"
#include "core/kov_widget.h"
