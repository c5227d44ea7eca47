#include "Varteklog.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

TVartekLog::~TVartekLog()
{
    Close();
}

void TVartekLog::SetDir(const std::string& dir)
{
    if (dir == Dir)
        return;
    Dir = dir;
    if (Depth > 0) {
        Close();
        Fd = Open();
    }
}

int TVartekLog::Open() const
{
    if (Dir.empty())
        return -1;
    std::string path = Dir + "/vartek.log";
    if (OpenFile)
        return OpenFile(path);
    // Never created by us: the operator switches logging on by creating it.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

void TVartekLog::Close()
{
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
}

void TVartekLog::Begin()
{
    if (Depth++ == 0)
        Fd = Open();
}

void TVartekLog::End()
{
    if (Depth > 0 && --Depth == 0)
        Close();
}

bool TVartekLog::Enabled() const
{
    return Depth > 0 ? Fd >= 0 : !Dir.empty();
}

void TVartekLog::Write(const std::string& sign, const std::string& message)
{
    if (!Enabled())
        return;
    int fd = Depth > 0 ? Fd : Open();
    if (fd < 0)
        return;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm lt{};
    time_t t = tv.tv_sec;
    localtime_r(&t, &lt);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d:%03d: ", lt.tm_hour, lt.tm_min, lt.tm_sec,
                  int(tv.tv_usec / 1000));
    std::string line = stamp + sign + " - " + message + "\r\n";
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    if (fd != Fd)
        ::close(fd);
}
