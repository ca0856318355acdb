#include "sim/PedalSimulator.h"
