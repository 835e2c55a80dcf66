#pragma once
// A sorted-away action header that reaches a layer above its own.
#include "views/window/mainwindow.h"
