#include "pack/timer.h"
