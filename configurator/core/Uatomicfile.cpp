#include "Uatomicfile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool WriteFileAtomic(const QString& path, const QByteArray& data, bool ownerOnly)
{
    if (path.isEmpty())
        return false;
    QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600
    if (fd < 0)
        return false;
    bool ok = true;
    if (!ownerOnly) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ok = ::fchmod(fd, 0666 & ~mask) == 0;
    }
    const char* p = data.constData();
    qsizetype left = data.size();
    // Every short write is followed up: a full disk or a size limit shows as
    // an error on the next call instead of a silently shortened file.
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.constData(), target.constData()) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}
