#include "pack/loop.h"
