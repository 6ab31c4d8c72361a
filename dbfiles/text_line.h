// The line reader lives in platform/ (the key-file reader below dbfiles/ shares it).
#pragma once

#include "platform/text_line.h"
