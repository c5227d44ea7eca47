// A write that fails half-way never destroys the previous file: the .vrk
// file, the cardholder list, the controller directory and a registry hive,
// each saved while the disk fills up half-way, while nothing at all can be
// written, and by a writer killed in the middle. A size limit stands in for
// the full disk, since a read-only folder does not stop root.
#include "Testappdata.h"
#include "Testsys.h"
#include "Comregistry.h"
#include "Dmappdata.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vtest::ReadAll;

using FileSizeLimit = vtest::TFileSizeLimit;

class FailedWriteTest : public DataFixture {
protected:
    void SetUp() override
    {
        DataFixture::SetUp();
        if (HasFatalFailure())
            return;
        Data->OnErrorMessage = [this](const QString&, const QString&) { ++Messages; };
        Data->NewConfig(1000, 1000);
        setenv("VARTEK_REGISTRY_DIR", QFile::encodeName(Dir.filePath("registry")).constData(), 1);
    }
    void TearDown() override
    {
        DataFixture::TearDown();
        unsetenv("VARTEK_REGISTRY_DIR");
    }

    int Messages = 0;
};

// One kind of file: how its old version is written, what makes the next
// save bigger, the save under test, and whether a fresh load gives the old
// content back.
struct TStore {
    const char* Name;
    const char* Folder;  // the file lives alone there (with the registry's lock)
    const char* File;
    std::function<bool(TAppData&, const QString&)> Save;
    std::function<void(TAppData&)> Old;
    std::function<void(TAppData&)> Grow;
    std::function<bool(TAppData&, const QString&)> LoadsOld;
};

// What the registry case writes next: one value, small or large.
std::string gHiveValue;

bool SaveHiveValue()
{
    vcom::RegKey key;
    return key.Create(HKEY_CURRENT_USER, "Software\\Norvix\\Robustness") == ERROR_SUCCESS &&
           key.SetString("Value", gHiveValue) == ERROR_SUCCESS;
}

const TStore kStores[] = {
    {"configuration", "vrk", "config.vrk", [](TAppData& d, const QString& f) { return d.SaveToFile(f); },
     [](TAppData& d) {
         d.NewConfig(1000, 1000);
         d.Cfg.Facility = 111;
     },
     [](TAppData& d) {
         d.NewConfig(20000, 30000);
         d.Cfg.Facility = 222;
     },
     [](TAppData& d, const QString& f) { return d.LoadFromFile(f) && d.Cfg.Facility == 111; }},
    {"cardholders", "csv", "cardholders.csv", [](TAppData& d, const QString& f) { return d.SaveCardholders(f, false); },
     [](TAppData& d) { d.StoreCardholder(1, "Old holder"); },
     [](TAppData& d) {
         for (int i = 2; i < 400; ++i)
             d.StoreCardholder(i, QString("New holder number %1").arg(i));
     },
     [](TAppData& d, const QString& f) {
         return d.LoadCardholders(f, false) && d.cdsUsers.RecordCount() == 1 && d.GetCardholderName(1) == "Old holder";
     }},
    {"directory", "dat", "controllers.dat", [](TAppData& d, const QString& f) { return d.SaveControllers(f, false); },
     [](TAppData& d) {
         d.cdsVartek.Append({1, "Old", 2, "127.0.0.1", 2048, "1234", {}});
     },
     [](TAppData& d) {
         for (int i = 2; i < 400; ++i)
             d.cdsVartek.Append({int16_t(i), QString("New %1").arg(i), 2, "127.0.0.1", 2048, "1", {}});
     },
     [](TAppData& d, const QString& f) {
         return d.LoadControllers(f, false) && d.cdsVartek.RecordCount() == 1 && d.cdsVartek.At(0).NAME == "Old";
     }},
    {"registry hive", "registry", "HKEY_CURRENT_USER.hive", [](TAppData&, const QString&) { return SaveHiveValue(); },
     [](TAppData&) { gHiveValue = "old"; }, [](TAppData&) { gHiveValue = std::string(200000, 'x'); },
     [](TAppData&, const QString&) {
         vcom::RegKey key;
         return key.Open(HKEY_CURRENT_USER, "Software\\Norvix\\Robustness") == ERROR_SUCCESS &&
                key.GetString("Value") == std::string("old");
     }},
};

enum class TFailure { HalfWay, NothingFits, WriterKilled };

struct TCase {
    const char* Name;
    TFailure How;
};

const TCase kCases[] = {
    {"disk full half-way", TFailure::HalfWay},
    {"disk full from the first byte", TFailure::NothingFits},
    {"writer killed half-way", TFailure::WriterKilled},
};

}  // namespace

TEST_F(FailedWriteTest, PreviousFileSurvivesEveryFailedSave)
{
    for (const TStore& s : kStores) {
        for (const TCase& c : kCases) {
            SCOPED_TRACE(std::string(s.Name) + ", " + c.Name);
            QDir(Dir.path()).mkpath(s.Folder);
            const QString folder = Dir.filePath(s.Folder);
            const QString file = QDir(folder).filePath(s.File);
            QFile::remove(file);
            s.Old(*Data);
            ASSERT_TRUE(s.Save(*Data, file));
            const QByteArray old = ReadAll(file);
            ASSERT_FALSE(old.isEmpty());
            const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            s.Grow(*Data);
            Messages = 0;

            if (c.How == TFailure::WriterKilled) {
                // The limit's signal keeps its default action: the writer dies
                // in the middle of its write, with no chance to clean up.
                pid_t pid = fork();
                ASSERT_GE(pid, 0);
                if (pid == 0) {
                    ::signal(SIGXFSZ, SIG_DFL);
                    rlimit lim{};
                    ::getrlimit(RLIMIT_FSIZE, &lim);
                    lim.rlim_cur = rlim_t(old.size());
                    ::setrlimit(RLIMIT_FSIZE, &lim);
                    s.Save(*Data, file);
                    _exit(0);  // the save went through: the test fails below
                }
                int status = 0;
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
            } else {
                FileSizeLimit limit(c.How == TFailure::HalfWay ? rlim_t(old.size()) : 0);
                EXPECT_FALSE(s.Save(*Data, file));
            }

            EXPECT_TRUE(ReadAll(file) == old) << "the previous file was damaged";
            if (c.How != TFailure::WriterKilled) {
                // Said once where the program says it, and nothing left behind.
                EXPECT_EQ(Messages, std::string(s.Name) == "registry hive" ? 0 : 1);
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
            }
            EXPECT_TRUE(s.LoadsOld(*Data, file));

            // The failure left nothing that stops the next save (a lock, a
            // temporary file of the killed writer).
            s.Grow(*Data);
            EXPECT_TRUE(s.Save(*Data, file));
            EXPECT_GT(ReadAll(file).size(), old.size());
            if (std::string(s.Name) == "registry hive") {
                vcom::RegKey key;
                ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Norvix"), ERROR_SUCCESS);
                ASSERT_EQ(key.DeleteTree("Robustness"), ERROR_SUCCESS);
            } else if (std::string(s.Name) == "cardholders") {
                Data->LoadCardholders(Dir.filePath("none.csv"), true);  // empty list
            } else if (std::string(s.Name) == "directory") {
                Data->LoadControllers(Dir.filePath("none.dat"), true);
            }
            // Whatever a killed writer left is removed before the next case.
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(QDir(folder).filePath(name));
        }
    }
}
