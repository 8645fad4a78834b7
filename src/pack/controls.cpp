#include "pack/controls.h"
