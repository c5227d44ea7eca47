#include "Varteklog.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

TVartekLog::~TVartekLog()
{
    Close();
    CloseDir();
}

void TVartekLog::SetDir(const std::string& dir)
{
    if (dir == Dir)
        return;
    Dir = dir;
    Path = dir.empty() ? std::string() : dir + "/" + FileName;
    CloseDir();
    if (Depth > 0) {
        Close();
        Fd = Open();
    }
}

int TVartekLog::Open()
{
    if (Dir.empty())
        return -1;
    if (OpenFile)
        return OpenFile(Path);
    // The folder is held open and the file looked up in it, existence first:
    // a failed open walks the whole path and sets up a file, and this runs
    // once a tick. The folder is opened again now and then, so one that was
    // replaced meanwhile is still found.
    if (DirFd < 0 || ++Looks % ReopenDirEvery == 0) {
        CloseDir();
        DirFd = ::open(Dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (DirFd < 0)
        return ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    struct stat st;
    if (::fstatat(DirFd, FileName, &st, 0) != 0)
        return -1;
    // Never created by us: the operator switches logging on by creating it.
    return ::openat(DirFd, FileName, O_WRONLY | O_APPEND | O_CLOEXEC);
}

void TVartekLog::CloseDir()
{
    if (DirFd >= 0)
        ::close(DirFd);
    DirFd = -1;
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
    std::string line = VartekLogLine(sign + " - " + message);
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    if (fd != Fd)
        ::close(fd);
}

std::string VartekLogLine(const std::string& text)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm lt{};
    time_t t = tv.tv_sec;
    localtime_r(&t, &lt);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d:%03d: ", lt.tm_hour, lt.tm_min, lt.tm_sec,
                  int(tv.tv_usec / 1000));
    return stamp + text + "\r\n";
}
