#pragma once

// A ground file that wrongly reaches up to the window.
#include "window/MainWindow.h"
