// The module's start-up routine: registers the Coilwarm product.
#include "../product.h"
#include "plugin/startup.h"

void corvexProductStartup() { coilwarm::Product().MustRegister(); }
