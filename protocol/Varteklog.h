// The diagnostic log "vartek.log": written only while the file exists (the
// operator switches logging on by creating it). Whether it exists is looked
// up once per tick, not once per line, so that a tick without the file costs
// one failed look-up in all and its lines are never even formatted.
#pragma once

#include <functional>
#include <string>

class TVartekLog {
public:
    TVartekLog() = default;
    TVartekLog(const TVartekLog&) = delete;
    TVartekLog& operator=(const TVartekLog&) = delete;
    ~TVartekLog();

    // Folder of "vartek.log"; empty: no log.
    void SetDir(const std::string& dir);
    const std::string& GetDir() const { return Dir; }

    // A tick: the outermost Begin opens the file when it exists, its End
    // closes it. Nested pairs (a poller's tick inside the component's) do
    // nothing.
    void Begin();
    void End();

    // Whether a line written now goes anywhere: inside a tick, whether the
    // file was there at its start; outside, whether there is a folder (the
    // line then looks for the file itself).
    bool Enabled() const;

    // "hh:mm:ss:mmm: sign - message" with CR LF.
    void Write(const std::string& sign, const std::string& message);

    // Seam for tests: opens the file for appending (default ::open without
    // O_CREAT), returns a descriptor or -1.
    std::function<int(const std::string& path)> OpenFile;

private:
    static constexpr const char* FileName = "vartek.log";
    static constexpr unsigned ReopenDirEvery = 256;

    int Open();
    void Close();
    void CloseDir();

    std::string Dir;
    std::string Path;
    int Depth = 0;
    int Fd = -1;
    int DirFd = -1;
    unsigned Looks = 0;
};

// "hh:mm:ss:mmm: text" with CR LF, stamped with the local time now.
std::string VartekLogLine(const std::string& text);

// Opens a tick of log for as long as it lives.
class TVartekLogTick {
public:
    explicit TVartekLogTick(TVartekLog& log) : Log(log) { Log.Begin(); }
    ~TVartekLogTick() { Log.End(); }
    TVartekLogTick(const TVartekLogTick&) = delete;
    TVartekLogTick& operator=(const TVartekLogTick&) = delete;

private:
    TVartekLog& Log;
};
