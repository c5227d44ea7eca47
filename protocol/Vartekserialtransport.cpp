// Placeholder until the serial port component lands.
#include "Vartektransport.h"

std::unique_ptr<TVartekTransport> MakeSerialTransport(int portNum, std::string& error)
{
    error = "COM" + std::to_string(portNum) + " not available";
    return nullptr;
}
