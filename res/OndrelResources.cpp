// res/OndrelResources.cpp: the one place that pulls the static resource library's data in.
#include "res/OndrelResources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitResourcesOnce() { Q_INIT_RESOURCE(ondrel); }

void InitOndrelResources() {
  static const bool bDone = (InitResourcesOnce(), true);
  (void)bDone;
}
