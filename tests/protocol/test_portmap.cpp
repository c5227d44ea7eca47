// Which device COM n opens: the host's map, then $VARTEK_COM<n>, then
// /dev/ttyS<n-1>; and an open that fails says which device and why.
#include "Xcommport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Resets process-wide state when a test ends, even one stopped by a failed ASSERT: the static port
// map and the environment variable for COM 3. Without it, a mapping left by one test would change
// what later tests open.
struct MapGuard {
    ~MapGuard()
    {
        TXCommPort::SetPortMap({});
        unsetenv("VARTEK_COM3");
    }
};
}  // namespace

TEST(PortMap, MapWinsOverTheEnvironmentWhichWinsOverTheDefault)
{
    MapGuard guard;
    unsetenv("VARTEK_COM3");
    // With no map entry and no variable set, COM 3 resolves to ttyS2, because the default device
    // index is n-1.
    EXPECT_EQ(TXCommPort::DeviceName(3), "/dev/ttyS2");
    setenv("VARTEK_COM3", "/dev/pts/9", 1);
    EXPECT_EQ(TXCommPort::DeviceName(3), "/dev/pts/9");
    TXCommPort::SetPortMap({{3, "/dev/serial/by-id/usb-adapter-if00"}, {4, ""}});
    EXPECT_EQ(TXCommPort::DeviceName(3), "/dev/serial/by-id/usb-adapter-if00");
    // An empty entry stands for no entry.
    unsetenv("VARTEK_COM4");
    EXPECT_EQ(TXCommPort::DeviceName(4), "/dev/ttyS3");
    // PortMap still reports two entries, so the empty one is kept in the map but skipped when a
    // name is resolved.
    EXPECT_EQ(TXCommPort::PortMap().size(), 2u);
    TXCommPort::SetPortMap({});
    // Clearing the map falls back to the environment variable, which is still set from above.
    EXPECT_EQ(TXCommPort::DeviceName(3), "/dev/pts/9");
}

TEST(PortMap, FailedOpenNamesTheDeviceAndTheReason)
{
    MapGuard guard;
    // mkdtemp rewrites the XXXXXX in place, so the array must be writable, and the paths are built
    // from it only after the call.
    char dir[] = "/tmp/vartek-portmap-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string missing = std::string(dir) + "/ttyUSB0";
    std::string notTty = std::string(dir) + "/plain";
    // A regular file opens but is no terminal, which gives the "not a serial device" case.
    int fd = open(notTty.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);

    struct Case {
        std::string device;
        const char* reason;
    } cases[] = {
        {missing, "No such file or directory"},
        {notTty, "not a serial device"},
    };
    for (const Case& c : cases) {
        TXCommPort::SetPortMap({{3, c.device}});
        TXCommPort p;
        p.SetPortNum(3);
        p.Open();
        EXPECT_FALSE(p.GetActive());
        EXPECT_NE(p.GetLastError().find(c.device), std::string::npos) << p.GetLastError();
        EXPECT_NE(p.GetLastError().find(c.reason), std::string::npos) << p.GetLastError();
    }
    // Without permission (root reads anything: only when not root).
    if (geteuid() != 0) {
        // Mode 0 denies the owner all access. Root ignores permission bits, so this check only
        // runs for other users.
        chmod(notTty.c_str(), 0);
        TXCommPort::SetPortMap({{3, notTty}});
        TXCommPort p;
        p.SetPortNum(3);
        p.Open();
        EXPECT_NE(p.GetLastError().find("dialout"), std::string::npos) << p.GetLastError();
    }
    unlink(notTty.c_str());
    rmdir(dir);
}
