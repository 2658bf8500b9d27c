// The module's start-up routine: registers the Coilwarm product.
#include "../product.h"
#include "vst3/bridge/startup.h"

void corvexProductStartup() { coilwarm::Product().MustRegister(); }
