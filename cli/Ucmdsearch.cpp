// search: the configurator's network search (its search thread), for the
// time given, listing each VARTEK controller once by its MAC address.
#include "Ucli.h"
#include "Ucmds.h"

#include "Dmappdata.h"
#include "Uvarteksearchthread.h"

#include <QJsonArray>
#include <QTimer>

#include <map>

int CmdSearch(TCli& cli)
{
    if (!cli.Args.isEmpty())
        return cli.Fail(CliExit::BadInput, "usage: vartek search [--broadcast ADDR] [--search-port N]");
    TAppData& data = cli.Data();
    QString address = cli.Value("broadcast", data.SearchAddress());
    // Dotted IPv4 text only: four numbers 0..255.
    const QStringList parts = address.split('.');
    bool dotted = parts.size() == 4;
    for (const QString& p : parts) {
        bool ok = false;
        int v = p.toInt(&ok);
        dotted = dotted && ok && v >= 0 && v <= 255 && !p.isEmpty() && p.size() <= 3;
    }
    if (!dotted)
        return cli.Fail(CliExit::BadInput, QStringLiteral("'%1' is not an IPv4 address").arg(address));
    int port = data.SearchPort();
    if (!cli.IntValue("search-port", 1, 65535, port))
        return CliExit::BadInput;
    // The search lasts as long as --timeout says (3 s unless given).
    int lastingMs = cli.Values.contains("timeout") ? cli.TimeoutMs : 3000;

    std::map<QString, std::pair<QString, int>> found;
    TVartekSearchThread thread;
    thread.SetBroadcastAddress(address);
    thread.SetRemotePort(port);
    thread.OnFound = [&](QObject*, const QString& mac, const QString& ip, int ipPort, int type) {
        if (type == 3)
            found[mac] = {ip, ipPort};
    };
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [&] { cli.Finish(CliExit::Ok); });
    thread.start();
    end.start(lastingMs);
    cli.TimeoutMs = lastingMs + 60000;  // the search ends by its own timer
    cli.Wait();
    thread.Stop();

    if (cli.Json) {
        QJsonArray a;
        for (const auto& [mac, where] : found)
            a.append(QJsonObject{{"mac", mac}, {"ip", where.first}, {"port", where.second}});
        cli.PrintJson(QJsonObject{{"controllers", a}});
    } else {
        for (const auto& [mac, where] : found)
            cli.Out(QStringLiteral("%1\t%2\t%3").arg(mac, where.first).arg(where.second));
    }
    if (found.empty())
        return cli.Fail(CliExit::NoLink,
                        QStringLiteral("no controller answered the search on %1:%2").arg(address).arg(port));
    return CliExit::Ok;
}
