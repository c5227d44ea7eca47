// vartek-gateway: the controllers' journals and link states published to an
// MQTT broker, unattended (a systemd service).
#include "Gwconfig.h"
#include "Gwgateway.h"
#include "Ulanguage.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <systemd/sd-daemon.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const char* const kDefaultConfig = "/etc/vartek/gateway.conf";

int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(SignalPipe[1], &c, 1);
}

void Usage(FILE* to)
{
    std::fprintf(to,
                 "Usage: vartek-gateway [--config FILE]\n"
                 "       vartek-gateway --version | --help\n"
                 "Publishes the events and link states of the controllers of a directory to an MQTT broker.\n"
                 "  --config FILE  the configuration (default %s)\n"
                 "  --version      print the version and end\n"
                 "  --help         print this and end\n",
                 kDefaultConfig);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string config = kDefaultConfig;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("vartek-gateway %s\n", VARTEK_VERSION);
            return 0;
        }
        if (a == "--config" && i + 1 < argc) {
            config = argv[++i];
            continue;
        }
        if (a.rfind("--config=", 0) == 0) {
            config = a.substr(9);
            continue;
        }
        std::fprintf(stderr, "vartek-gateway: unknown argument \"%s\"\n", a.c_str());
        Usage(stderr);
        return 2;
    }

    TGatewayConfig cfg;
    std::string error;
    if (!LoadGatewayConfig(config, cfg, error)) {
        std::fprintf(stderr, "vartek-gateway: %s\n", error.c_str());
        return 2;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vartek-gateway"));
    SetupInterfaceLanguage(false);

    TGateway gateway(cfg);
    bool configError = false;
    if (!gateway.Load(error, configError)) {
        std::fprintf(stderr, "vartek-gateway: %s\n", error.c_str());
        return configError ? 2 : 1;
    }

    if (::pipe(SignalPipe) != 0) {
        std::perror("vartek-gateway: pipe");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier quit(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &app, [&] {
        char c;
        [[maybe_unused]] auto n = ::read(SignalPipe[0], &c, 1);
        std::fprintf(stderr, "vartek-gateway: stopping\n");
        sd_notify(0, "STOPPING=1");
        gateway.Stop();
        app.quit();
    });

    gateway.OnReady = [] { sd_notify(0, "READY=1"); };
    // The watchdog is fed from the event loop: a loop that hangs is restarted.
    QTimer watchdog;
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        watchdog.setInterval(int(std::max<uint64_t>(usec / 2000, 1)));
        QObject::connect(&watchdog, &QTimer::timeout, [] { sd_notify(0, "WATCHDOG=1"); });
        watchdog.start();
    }

    if (!gateway.Start(error)) {
        std::fprintf(stderr, "vartek-gateway: %s\n", error.c_str());
        return 1;
    }
    return app.exec();
}
