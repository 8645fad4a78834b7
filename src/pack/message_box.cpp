#include "pack/message_box.h"
