// Seams into a VartekEasyInterface object for code linked with the server's
// units (tests): the channel factory and the local address of its pollers,
// and the folder of its log.
// Not exported from the shared library. object must be one of our objects.
#pragma once

#include "Cominterfaces.h"
#include "Vartektransport.h"

#include <string>

void VartekSetTransportFactory(IUnknown* object, TVartekTransportFactory factory);
void VartekSetLocalAddress(IUnknown* object, const std::string& address);
std::string VartekLogDir(IUnknown* object);
