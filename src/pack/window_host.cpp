#include "pack/window_host.h"
