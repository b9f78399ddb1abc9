#include "modes/config_host.h"

// Constant-initialised: the layers above fill it from their own static
// initialisers, whatever the order.
ConfigHost config_host;
