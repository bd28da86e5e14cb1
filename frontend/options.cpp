// The settings both front ends offer as options.
#include "frontend.h"

int multiPvLines = 1;
