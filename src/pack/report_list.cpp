#include "pack/report_list.h"
