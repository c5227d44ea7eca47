// Where the tool finds the configurator's controller directory: the user's
// data folder, or beside the program in a portable installation.
#include "CliFixture.h"

#include "Dmappdata.h"
#include "Testappdata.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

// Each test here keeps QSettings' user scope inside the test folder. Failing the folder check in
// SetUp stops the test before it runs.
class CliSideFiles : public CliFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.filePath("config"));
    }
    // The folder the configurator and the tool share under XDG_DATA_HOME.
    QString UserData() const { return Dir.filePath("data/Norvix/VartekCfg"); }

};

TEST_F(CliSideFiles, DirectoryOfTheConfiguratorInTheUserDataFolder)
{
    // A directory with one controller is written into the user data folder only.
    vtest::WriteDirectory(UserData(), "Проходная");
    TCliResult names = Run({"--complete", "controllers"});
    EXPECT_EQ(names.code, 0) << names.err.toStdString();
    EXPECT_TRUE(names.out.split('\n').contains("Проходная")) << names.out.toStdString();
    // A name that is not in the directory gives a nonzero exit. The message must give the full
    // path of the controllers.dat that was searched.
    TCliResult missing = Run({"time", "get", "--controller", "Склад"});
    EXPECT_NE(missing.code, 0);
    EXPECT_TRUE(missing.err.contains("no controller 'Склад' in the directory " +
                                     QDir(UserData()).filePath("controllers.dat")))
        << missing.err.toStdString();
    // The lookup must not create a controllers.dat beside the built program.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(QStringLiteral(VARTEK_CLI_EXE)).dir().filePath("controllers.dat")));
}

TEST_F(CliSideFiles, PortableCopyUsesTheDirectoryBesideIt)
{
    const QString app = Dir.filePath("app");
    vtest::WriteDirectory(app, "Портативный");
    vtest::WriteDirectory(UserData(), "Пользовательский");
    // Copying the tool into a folder that holds its own directory makes it portable. Only the
    // directory beside it is listed, and the user data one is ignored without any message.
    Exe = QDir(app).filePath("vartek");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARTEK_CLI_EXE), Exe));
    TCliResult names = Run({"--complete", "controllers"});
    EXPECT_EQ(names.code, 0) << names.err.toStdString();
    EXPECT_EQ(names.out.split('\n', Qt::SkipEmptyParts), QStringList{"Портативный"});
    EXPECT_TRUE(names.err.isEmpty()) << names.err.toStdString();
}

}  // namespace
