// The product's start-up routine. Each bundle defines it once: it builds the
// product and calls MustRegister on it. The module runs it once when it is
// loaded, before it serves any host call.
#pragma once

void corvexProductStartup();
