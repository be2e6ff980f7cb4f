// A translation file that reaches up into a feature: the layers check must refuse it.
#include "bench/engine.h"
#include "core/text.h"
