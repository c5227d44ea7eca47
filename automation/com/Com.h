// Everything the COM runtime layer offers, for servers and clients.
#ifndef VARTEK_COM_H
#define VARTEK_COM_H

#include "Comtypes.h"
#include "Cominterfaces.h"
#include "Comruntime.h"
#include "Comregistry.h"
#include "Comtimer.h"
#ifdef __cplusplus
#include "Comutil.h"
#include "Comdispatch.h"
#endif

#endif
