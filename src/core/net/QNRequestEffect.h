#pragma once

#include "platform/net/RequestEffect.h"

// Whether a request reads or changes what its server holds (RequestEffect), as the
// shared clients' callers say it.
using QNRequestEffect = RequestEffect;
