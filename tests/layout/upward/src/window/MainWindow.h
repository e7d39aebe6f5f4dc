#pragma once

#include "base/Ground.h"
