#include "text/cp936.h"
