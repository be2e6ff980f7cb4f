// A feature that translates: the layers check must let it be.
#include "i18n/translation.h"
#include "widgets/contrast.h"
