// The gateway's configuration file: INI sections [mqtt] and [gateway] with
// known keys only. Every refusal names the file and, where there is one,
// the line.
#pragma once

#include <string>

struct TGatewayConfig {
    // [mqtt]
    std::string Host = "localhost";
    int Port = 1883;
    std::string ClientId = "vartek-gateway";
    std::string Username;
    std::string PasswordFile;
    std::string Password;  // read from PasswordFile
    std::string TlsCa, TlsCert, TlsKey;
    std::string TopicPrefix = "vartek";
    int Qos = 1;
    // [gateway]
    std::string StateDir = "/var/lib/vartek-gateway";
    std::string Controllers;
    int ControllersLine = 0;  // where it was set, for the checks of the file
    std::string Cardholders;
    int CardholdersLine = 0;
    int PeriodMs = 50;
    int BasePort = 2000;
    int PortRange = 16;  // local UDP ports from BasePort the controllers are spread over
    std::string LocalAddress = "0.0.0.0";
    int ReplyWaitMs = 550;
    int Window = 256;
    bool Commands = false;
    bool AccessDecisions = false;
    int AccessTimeoutMs = 1500;
    bool AccessDefaultGrant = false;
    std::string Metrics;  // empty: off
    bool HomeAssistantDiscovery = false;
    std::string HomeAssistantPrefix = "homeassistant";
};

// False with error ("FILE:LINE: text", or "FILE: text" when no line is to
// blame) for an unreadable file, a line that is no section, key or comment,
// an unknown section or key, a bad value, a missing required key, or a
// password or key file that others may read.
bool LoadGatewayConfig(const std::string& path, TGatewayConfig& out, std::string& error);
