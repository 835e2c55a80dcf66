#pragma once
// A sorted-away action header that keeps to the layers below its own.
#include "app/appstate.h"
#include "intents/runtime/intent.h"
