// The vartek tool with standard input and standard error on a pseudo-
// terminal, as an operator runs it: the progress bar shows, questions are
// asked. Every wait is bounded.
#pragma once

#include <QElapsedTimer>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>

class TCliTerminal {
public:
    ~TCliTerminal()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(2000);
        }
        if (Master >= 0)
            close(Master);
    }

    bool Start(const QString& exe, const QStringList& args, const QProcessEnvironment& env)
    {
        Master = posix_openpt(O_RDWR | O_NOCTTY);
        if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0)
            return false;
        const int slave = open(ptsname(Master), O_RDWR | O_NOCTTY);
        if (slave < 0)
            return false;
        fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
        Process.setProcessEnvironment(env);
        Process.setChildProcessModifier([slave] {
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDERR_FILENO);
        });
        Process.start(exe, args);
        const bool started = Process.waitForStarted(5000);
        close(slave);
        return started;
    }

    // Reads what the terminal shows until seen() or timeoutMs.
    bool ReadUntil(const std::function<bool(const QByteArray&)>& seen, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!seen(Shown)) {
            if (t.elapsed() > timeoutMs)
                return false;
            Drain(50);
        }
        return true;
    }

    // Waits for the end, reading the terminal meanwhile.
    bool WaitForEnd(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (Process.state() != QProcess::NotRunning && t.elapsed() < timeoutMs) {
            Drain(20);
            Process.waitForFinished(20);
        }
        // What the program wrote last may reach the terminal after its end:
        // read up to the hang-up.
        QElapsedTimer tail;
        tail.start();
        while (!Drain(50) && tail.elapsed() < 2000) {
        }
        return Process.state() == QProcess::NotRunning;
    }

    void Type(const QByteArray& text) { [[maybe_unused]] ssize_t n = write(Master, text.constData(), text.size()); }

    QProcess Process;
    QByteArray Shown;  // everything the terminal got

private:
    // True once the other side has hung up and everything is read.
    bool Drain(int waitMs)
    {
        pollfd p{Master, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0)
            return false;
        char buf[4096];
        for (;;) {
            const ssize_t n = read(Master, buf, sizeof buf);
            if (n > 0) {
                Shown.append(buf, n);
                continue;
            }
            return n < 0 && errno == EIO;
        }
    }

    int Master = -1;
};
