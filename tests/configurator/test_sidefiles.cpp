// The cardholder list file, the controller directory file and the holders of
// edited cells.
#include "Testsys.h"
#include "Testappdata.h"

#include "Ucp1251.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vtest::ReadAll;
using vtest::WriteAll;

// Fixture that gives the paths of the two default side files in the test folder and collects error
// messages in place of dialogs.
class SideFileTest : public DataFixture {
protected:
    QString Csv() const { return Dir.filePath("cardholders.csv"); }
    QString Dat() const { return Dir.filePath("controllers.dat"); }

    // Loads a cardholder file with the given bytes; returns card -> name.
    std::vector<std::pair<int32_t, QString>> LoadCsv(const QByteArray& bytes)
    {
        // An empty path with quiet false loads the configured default file and reports any
        // failure.
        WriteAll(Csv(), bytes);
        EXPECT_TRUE(Data->LoadCardholders(QString(), false));
        std::vector<std::pair<int32_t, QString>> rows;
        // The rows are read back in the list's own order, which the reading tests show is sorted
        // by card number.
        for (int i = 0; i < Data->cdsUsers.RecordCount(); ++i)
            rows.emplace_back(Data->cdsUsers.At(i).CARD_NUM, Data->cdsUsers.At(i).FIO);
        return rows;
    }

    std::vector<QString> Messages;
    void Capture()
    {
        // Each message must carry the program caption; the texts are kept in arrival order for the
        // checks.
        Data->OnErrorMessage = [this](const QString& caption, const QString& text) {
            EXPECT_EQ(caption, "Конфигуратор VARTEK Easy");
            Messages.push_back(text);
        };
    }
};

using Holders = std::vector<std::pair<int32_t, QString>>;

TEST(CsvLine, ReadRules)
{
    struct Case {
        QByteArray Input;
        int Max;
        std::vector<QByteArray> Lines;  // successive reads
    };
    // Each entry of Lines is the result of one more call on the same buffer; "" is what a call
    // returns at the end of the data.
    const std::vector<Case> cases = {
        {"ab\r\ncd\r\n", 100, {"ab", "cd", ""}},
        {"ab\ncd\r\nef", 100, {"abcd", "ef", ""}},  // LF before any CR is dropped
        {"a\rb\nc", 100, {"ab", "c"}},              // CR remembered across bytes
        {"a\r\rb\r\n", 100, {"ab", ""}},
        {"\r\nx\r\n", 100, {"", "x"}},          // empty line
        {"abcdef\r\n", 4, {"abcd", "ef", ""}},  // at most max bytes consumed
        {"ab\r\ncd", 3, {"ab", "cd", ""}},      // the LF after the cut starts a new line and is dropped
    };
    for (const Case& c : cases) {
        QByteArray data = c.Input;
        QBuffer buf(&data);
        ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
        for (size_t i = 0; i < c.Lines.size(); ++i)
            EXPECT_EQ(TAppData::ReadCsvLine(buf, c.Max), c.Lines[i]) << c.Input.toStdString() << " read " << i;
    }
}

// SplitCsvLine splits on semicolons outside quotes into exactly n fields. Missing fields become
// empty strings, anything past the nth field is ignored, and each field is trimmed and loses its
// outer quotes.
TEST(CsvLine, SplitRules)
{
    struct Case {
        const char* Line;
        QStringList Fields;
    };
    const std::vector<Case> cases = {
        {"12;\"Иванов И.И.\";1;", {"12", "Иванов И.И.", "1"}},
        {"12;\"Иванов; Петр\";1;", {"12", "Иванов; Петр", "1"}},              // semicolon inside quotes
        {" 12 ; \" Имя \" ; 3 ", {"12", "Имя", "3"}},                         // trimmed around quotes
        {"12;Имя;1;extra;more", {"12", "Имя", "1"}},                          // stops after n fields
        {"12;\"He said \"\"hi\"\"\";1;", {"12", "He said \"\"hi\"\"", "1"}},  // not unescaped
        {"12;\"", {"12", "\"", ""}},                                          // one quote stays
        {"12", {"12", "", ""}},
        {"", {"", "", ""}},
        {"5;\"\";1;", {"5", "", "1"}},
        {"5;\"open;1;", {"5", "open;1;", ""}},  // unterminated quote
    };
    for (const Case& c : cases)
        EXPECT_EQ(TAppData::SplitCsvLine(QString::fromUtf8(c.Line), 3), c.Fields) << c.Line;
}

TEST_F(SideFileTest, CardholderFileReadingRules)
{
    struct Case {
        const char* Name;
        QByteArray Bytes;
        Holders Expected;
    };
    // The first line is a header and is never taken as a row.
    const QByteArray header = "CARD_NUM;FIO;CARD_TYPE;\r\n";
    // Reading stops at the first empty line. Rows with an empty or blank name are skipped, and of
    // two rows with the same card the first is kept. A row whose card or type does not parse is
    // dropped, and so is the type 70000.
    const std::vector<Case> cases = {
        {"plain", header + "1;\"A\";1;\r\n2;\"B\";1;\r\n", {{1, "A"}, {2, "B"}}},
        {"empty line ends reading", header + "1;\"A\";1;\r\n\r\n2;\"B\";1;\r\n", {{1, "A"}}},
        {"empty name skipped", header + "1;\"\";1;\r\n2;\"  \";1;\r\n3;\"C\";1;\r\n", {{3, "C"}}},
        {"duplicate dropped", header + "1;\"A\";1;\r\n1;\"B\";1;\r\n", {{1, "A"}}},
        {"bad numbers dropped", header + "x;\"A\";1;\r\n2;\"B\";y;\r\n3;\"C\";70000;\r\n4;\"D\";2;\r\n", {{4, "D"}}},
        {"quoted semicolon", header + "7;\"Smith; John\";1;\r\n", {{7, "Smith; John"}}},
        {"LF only yields nothing", "CARD_NUM;FIO;CARD_TYPE;\n1;\"A\";1;\n2;\"B\";1;\n", {}},
        {"no final CR LF", header + "5;\"E\";1;", {{5, "E"}}},
        {"negative and hex numbers", header + "-5;\"N\";1;\r\n0x10;\"H\";1;\r\n", {{-5, "N"}, {16, "H"}}},
        {"sorted by card number",
         header + "30;\"C\";1;\r\n10;\"A\";1;\r\n20;\"B\";1;\r\n",
         {{10, "A"}, {20, "B"}, {30, "C"}}},
        {"header only", header, {}},
        {"empty file", "", {}},
    };
    // LoadCsv rewrites the file and reloads it, so each case starts from its own bytes alone.
    for (const Case& c : cases)
        EXPECT_EQ(LoadCsv(c.Bytes), c.Expected) << c.Name;
}

TEST_F(SideFileTest, CardholderFileIsWrittenInItsExactForm)
{
    // The file is written as a header, then one row per card in card order, each as
    // card;"name";type; with CR LF. Names are in Windows-1251, and quotes inside a name are
    // written unchanged.
    Data->StoreCardholder(20, "Б \"quoted\"");
    Data->StoreCardholder(-3, "Neg");
    Data->StoreCardholder(7, "");  // no name: not written
    // A row appended directly keeps its CARD_TYPE 4 in the file, while StoreCardholder always
    // gives type 1.
    TUserRow typed;
    typed.CARD_NUM = 9;
    typed.FIO = "Typed";
    typed.CARD_TYPE = 4;
    ASSERT_TRUE(Data->cdsUsers.Append(typed));
    ASSERT_TRUE(Data->SaveCardholders(QString(), false));

    QByteArray expected = "CARD_NUM;FIO;CARD_TYPE;\r\n"
                          "-3;\"Neg\";1;\r\n"
                          "9;\"Typed\";4;\r\n"
                          "20;\"\xC1 \"quoted\"\";1;\r\n";
    EXPECT_EQ(ReadAll(Csv()), expected);

    // The quote inside the name makes the reader close the field late, but
    // the name comes back whole.
    ASSERT_TRUE(Data->LoadCardholders(QString(), false));
    EXPECT_EQ(Data->GetCardholderName(20), "Б \"quoted\"");
    // The card with no name was never written, so three rows come back.
    EXPECT_EQ(Data->cdsUsers.RecordCount(), 3);
}

TEST_F(SideFileTest, CyrillicNamesRoundTripThroughWindows1251)
{
    // The names use letters and signs that Windows-1251 can hold, such as ё, № and typographic
    // quotes and dashes, so each must come back unchanged.
    const QString names[] = {
        QStringLiteral("Иванов Иван Иванович"),
        QStringLiteral("Ёлкина Эльвира Юрьевна"),
        QStringLiteral("Щукин-Ъ Ь ЯЮЭ №5 «тест» — ё"),
    };
    for (int i = 0; i < 3; ++i)
        Data->StoreCardholder(100 + i, names[i]);
    ASSERT_TRUE(Data->SaveCardholders(QString(), false));
    QByteArray bytes = ReadAll(Csv());
    EXPECT_TRUE(bytes.contains("\xC8\xE2\xE0\xED\xEE\xE2"));  // "Иванов" in cp1251
    EXPECT_FALSE(bytes.contains("\xD0\x98"));                 // not UTF-8

    Recreate();  // saves and loads again through the module's own life cycle
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Data->GetCardholderName(100 + i), names[i]);
}

// The quiet flag only silences the message; the save still returns false.
TEST_F(SideFileTest, CardholderLoadAndSaveFailuresAreReportedUnlessQuiet)
{
    Capture();
    QString missingDir = Dir.filePath("no/such/dir/list.csv");
    EXPECT_FALSE(Data->SaveCardholders(missingDir, true));
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(Data->SaveCardholders(missingDir, false));
    ASSERT_EQ(Messages.size(), 1u);
    // The message is a fixed text, a line break, then "Имя файла: " and the path.
    EXPECT_EQ(Messages[0], "Не могу сохранить список владельцев карт!\nИмя файла: " + missingDir);

    // A missing file is an empty list, not an error.
    Data->StoreCardholder(1, "A");
    // Loading replaces the list in memory, so the card stored just before is gone and the list is
    // empty.
    EXPECT_TRUE(Data->LoadCardholders(Dir.filePath("absent.csv"), false));
    EXPECT_EQ(Data->cdsUsers.RecordCount(), 0);
    EXPECT_EQ(Messages.size(), 1u);

    // A directory cannot be read as a file.
    QDir(Dir.path()).mkdir("adir");
    EXPECT_FALSE(Data->LoadCardholders(Dir.filePath("adir"), false));
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1], "Не могу загрузить список владельцев карт!\nИмя файла: " + Dir.filePath("adir"));
}

using FileSizeLimit = vtest::TFileSizeLimit;

// A save that fails partway must leave the earlier file intact and report the failure.
TEST_F(SideFileTest, FailedSaveKeepsThePreviousFile)
{
    Capture();
    Data->StoreCardholder(1, "Old");
    ASSERT_TRUE(Data->cdsVartek.Append({1, "Old", 2, "127.0.0.1", 2048, "1234", {}}));
    ASSERT_TRUE(Data->SaveCardholders(QString(), false));
    ASSERT_TRUE(Data->SaveControllers(QString(), false));
    const QByteArray csvBefore = ReadAll(Csv());
    const QByteArray datBefore = ReadAll(Dat());

    // Both lists grow well past the size of their saved files.
    for (int i = 2; i < 200; ++i) {
        Data->StoreCardholder(i, QString("New holder number %1").arg(i));
        ASSERT_TRUE(Data->cdsVartek.Append({int16_t(i), QString("New %1").arg(i), 2, "127.0.0.1", 2048, "1", {}}));
    }
    {
        // The limit holds only inside this block and sits 16 bytes above the larger earlier file,
        // so each bigger write fails partway.
        FileSizeLimit limit(rlim_t(std::max(csvBefore.size(), datBefore.size()) + 16));
        EXPECT_FALSE(Data->SaveCardholders(QString(), false));
        EXPECT_FALSE(Data->SaveControllers(QString(), false));
    }
    // Each failed save gives exactly one message.
    EXPECT_EQ(Messages.size(), 2u);
    // Both files keep their earlier bytes, so a failed save never truncates the file it would
    // replace.
    EXPECT_EQ(ReadAll(Csv()), csvBefore);
    EXPECT_EQ(ReadAll(Dat()), datBefore);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 2);
}

// ChangeCardholdersPath saves the current list to the old file, takes the new path and loads the
// list from it.
TEST_F(SideFileTest, ChangeCardholdersPathSavesOldListAndLoadsNewOne)
{
    QString other = Dir.filePath("other.csv");
    WriteAll(other, "CARD_NUM;FIO;CARD_TYPE;\r\n5;\"Other\";1;\r\n");
    Data->StoreCardholder(1, "Mine");
    Data->ChangeCardholdersPath(other);
    EXPECT_EQ(Data->CardholdersPath(), other);
    EXPECT_EQ(Data->GetCardholderName(5), "Other");
    EXPECT_TRUE(Data->GetCardholderName(1).isEmpty());
    // The old list reached the old file before the switch.
    EXPECT_TRUE(ReadAll(Csv()).contains("1;\"Mine\";1;"));

    // The same path again changes nothing (no reload).
    Data->StoreCardholder(6, "Unsaved");
    Data->ChangeCardholdersPath(other);
    EXPECT_EQ(Data->GetCardholderName(6), "Unsaved");
}

TEST_F(SideFileTest, StoreDeleteAndGetCardholder)
{
    Data->StoreCardholder(10, "A");
    Data->StoreCardholder(10, "B");  // update, not a second row
    EXPECT_EQ(Data->cdsUsers.RecordCount(), 1);
    EXPECT_EQ(Data->GetCardholderName(10), "B");
    // StoreCardholder gives each new row CARD_TYPE 1.
    EXPECT_EQ(Data->cdsUsers.At(0).CARD_TYPE, 1);
    Data->DeleteCardholder(11);  // absent: ignored
    Data->DeleteCardholder(10);
    EXPECT_EQ(Data->cdsUsers.RecordCount(), 0);
    EXPECT_TRUE(Data->GetCardholderName(10).isEmpty());
    // Names longer than FIO_SIZE are cut to FIO_SIZE characters.
    Data->StoreCardholder(1, QString(FIO_SIZE + 20, QChar('x')));
    EXPECT_EQ(Data->GetCardholderName(1).size(), FIO_SIZE);
}

// UpdateCardholder gets the cell's new flags, card and name before the row is posted, so it can
// compare them with the card the current cell still holds.
TEST_F(SideFileTest, UpdateCardholderFollowsTheEditedCell)
{
    // edit posts the current cell row with the given flags and card, as the cell editor would
    // after UpdateCardholder.
    auto edit = [this](int flags, int32_t card) {
        TCardRow r = Data->cdsCards.Current();
        r.FLAGS = int16_t(flags);
        r.CARD_NUM = card;
        ASSERT_TRUE(Data->cdsCards.Post(r));
    };
    // Cell 4 becomes the current row that UpdateCardholder and edit work on.
    ASSERT_TRUE(Data->cdsCards.MoveTo(4));
    // A free cell gets a card: the holder is stored.
    Data->UpdateCardholder(3, 500, "Первый");
    edit(3, 500);
    EXPECT_EQ(Data->GetCardholderName(500), "Первый");
    // The cell's CardHolderName follows the stored holder.
    EXPECT_EQ(Data->cdsCards.At(4).CardHolderName, "Первый");

    // Same card, new name.
    Data->UpdateCardholder(3, 500, "Второй");
    edit(3, 500);
    EXPECT_EQ(Data->GetCardholderName(500), "Второй");

    // Another card: the old holder goes.
    Data->UpdateCardholder(3, 600, "Третий");
    edit(3, 600);
    EXPECT_TRUE(Data->GetCardholderName(500).isEmpty());
    EXPECT_EQ(Data->GetCardholderName(600), "Третий");
    EXPECT_EQ(Data->cdsCards.At(4).CardHolderName, "Третий");

    // The cell is freed: its holder goes.
    Data->UpdateCardholder(0, 0, QString());
    // Flags 0 with card 0 free the cell, and the holder row of its old card is removed.
    edit(0, 0);
    EXPECT_EQ(Data->cdsUsers.RecordCount(), 0);
    EXPECT_TRUE(Data->cdsCards.At(4).CardHolderName.isEmpty());
}

TEST_F(SideFileTest, DirectoryRoundTripKeepsEveryField)
{
    // The rows cover both connection types, an empty name, ports 1 and 65535, an eight-character
    // code and a Cyrillic code.
    std::vector<TVartekRow> rows = {
        {7, "Склад", 2, "127.0.0.7", 65535, "12345678", {}},
        {1, "Проходная", 1, "3", 16, "", {}},
        {300, "", 2, "10.1.2.3", 1, "Ключ", {}},
    };
    for (const auto& r : rows)
        ASSERT_TRUE(Data->cdsVartek.Append(r));
    ASSERT_TRUE(Data->SaveControllers(QString(), false));

    // The directory file is created with mode 0600.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Dat()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(Data->LoadControllers(QString(), false));
    ASSERT_EQ(Data->cdsVartek.RecordCount(), 3);
    for (const auto& r : rows) {
        // FindKey gives the row's index by id, since the reloaded rows are no longer in insertion
        // order.
        int at = Data->cdsVartek.FindKey(r.VARTEK_ID);
        ASSERT_GE(at, 0) << r.VARTEK_ID;
        TVartekRec rec = Data->VartekRec(at);
        EXPECT_EQ(rec, (TVartekRec{r.VARTEK_ID, r.NAME, r.CON_TYPE, r.ADDR, r.PORT, r.AUTH_CODE}));
    }
    // Shown by name, then id.
    EXPECT_EQ(Data->cdsVartek.At(0).NAME, "");
    EXPECT_EQ(Data->cdsVartek.At(1).NAME, "Проходная");
    EXPECT_EQ(Data->cdsVartek.At(2).NAME, "Склад");
    EXPECT_EQ(Data->cdsVartek.At(2).ConTypeName, "Ethernet (UDP)");
    EXPECT_EQ(Data->cdsVartek.At(1).ConTypeName, "Последовательное");

    // A save over an existing file keeps it private too.
    ASSERT_EQ(::chmod(QFile::encodeName(Dat()).constData(), 0644), 0);
    ASSERT_TRUE(Data->SaveControllers(QString(), false));
    ASSERT_EQ(::stat(QFile::encodeName(Dat()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SideFileTest, DirectoryFileFailures)
{
    Capture();
    // Not our format.
    WriteAll(Dat(), "garbage that is not a directory file");
    EXPECT_FALSE(Data->LoadControllers(QString(), false));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Не могу загрузить список контроллеров!\nИмя файла: " + Dat());
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 0);

    // Cut short: the rows before the cut stay.
    for (int id = 1; id <= 3; ++id)
        ASSERT_TRUE(Data->cdsVartek.Append({int16_t(id), QString("C%1").arg(id), 2, "127.0.0.1", 2048, "1", {}}));
    ASSERT_TRUE(Data->SaveControllers(QString(), false));
    QByteArray whole = ReadAll(Dat());
    // Dropping the last four bytes cuts into the third row. The load returns false but keeps the
    // two complete rows, and quiet mode adds no message.
    WriteAll(Dat(), whole.left(whole.size() - 4));
    EXPECT_FALSE(Data->LoadControllers(QString(), true));
    EXPECT_EQ(Messages.size(), 1u);  // quiet
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 2);

    // No file: empty directory, no message.
    EXPECT_TRUE(Data->LoadControllers(Dir.filePath("none.dat"), false));
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 0);

    // A save into a folder that does not exist fails with its own message.
    EXPECT_FALSE(Data->SaveControllers(Dir.filePath("no/dir/c.dat"), false));
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1], "Не могу сохранить список контроллеров!\nИмя файла: " + Dir.filePath("no/dir/c.dat"));
}

TEST_F(SideFileTest, DirectoryRefusesARepeatedId)
{
    // Append refuses a second row with an id already present and keeps the first row.
    ASSERT_TRUE(Data->cdsVartek.Append({1, "A", 1, "1", 1, "", {}}));
    EXPECT_FALSE(Data->cdsVartek.Append({1, "B", 1, "2", 1, "", {}}));
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 1);
}

TEST_F(SideFileTest, ChangeControllersPathSavesOldAndLoadsNew)
{
    ASSERT_TRUE(Data->cdsVartek.Append({1, "A", 1, "1", 1, "", {}}));
    QString other = Dir.filePath("other.dat");
    // The switch saves the row to the old default file and loads the missing new file as empty.
    Data->ChangeControllersPath(other);
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(Dat()));
    // An empty path means the default file again, so the saved row comes back.
    Data->ChangeControllersPath(QString());
    EXPECT_EQ(Data->cdsVartek.RecordCount(), 1);
}

TEST_F(SideFileTest, ModuleLifeCycleKeepsBothLists)
{
    Data->StoreCardholder(42, "Holder");
    ASSERT_TRUE(Data->cdsVartek.Append({5, "Ctl", 2, "127.0.0.5", 2048, "9999", {}}));
    // A new configuration with 20000 cells and 30000 events leaves both lists as they are.
    Data->NewConfig(20000, 30000);  // a new configuration does not touch them
    EXPECT_EQ(Data->GetCardholderName(42), "Holder");
    // Recreate saves both lists as the module is destroyed and loads them into the new module.
    Recreate();
    EXPECT_EQ(Data->GetCardholderName(42), "Holder");
    ASSERT_EQ(Data->cdsVartek.RecordCount(), 1);
    EXPECT_EQ(Data->cdsVartek.At(0).AUTH_CODE, "9999");
}

// ---- Where the side files live ---------------------------------------------------

// A program folder and a data folder in a temporary folder.
class SideDirTest : public SettingsFixture {
protected:
    QString Program() const { return Dir.filePath("bin"); }
    QString DataDir() const { return Dir.filePath("data"); }
    void SetUp() override
    {
        SettingsFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(Program()));
    }
    // Put creates the folder when it is missing, then writes the file.
    void Put(const QString& dir, const QString& name, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(dir));
        WriteAll(QDir(dir).filePath(name), bytes);
    }
};

// ChooseSideDir keeps the program folder only when it is not installed and holds the marker,
// controllers.dat or cardholders.csv. A log alone does not count. In every other case it picks the
// data folder and creates it.
TEST_F(SideDirTest, PortableOnlyWithItsFilesAndNeverInASystemFolder)
{
    struct Case {
        const char* What;
        QStringList Files;  // beside the program
        bool Installed;
        bool Portable;
    };
    const std::vector<Case> cases = {
        {"nothing beside the program", {}, false, false},
        {"only a log", {"vartek.log"}, false, false},
        {"marker", {"portable"}, false, true},
        {"directory", {"controllers.dat"}, false, true},
        {"cardholders", {"cardholders.csv"}, false, true},
        {"marker in a system folder", {"portable", "controllers.dat"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts with both folders removed.
        QDir(Program()).removeRecursively();
        QDir(DataDir()).removeRecursively();
        for (const QString& f : c.Files)
            Put(Program(), f, "x");
        QStringList notes;
        const QString chosen = TAppData::ChooseSideDir(Program(), c.Installed, DataDir(), &notes);
        EXPECT_EQ(chosen, c.Portable ? Program() : DataDir());
        if (!c.Portable) {
            EXPECT_TRUE(QFileInfo(DataDir()).isDir());  // created for the files to come
        }
    }
}

// For an installed program, files from the program folder move to the data folder. A file already
// in the data folder is not overwritten, and the program's copy of that file stays where it is.
TEST_F(SideDirTest, FilesOfAnInstalledProgramMoveOnceAndOverwriteNothing)
{
    Put(Program(), "cardholders.csv", "holders");
    Put(Program(), "controllers.dat", "old directory");
    Put(Program(), "vartek.log", "log");
    Put(DataDir(), "controllers.dat", "new directory");
    QStringList notes;
    ASSERT_EQ(TAppData::ChooseSideDir(Program(), true, DataDir(), &notes), DataDir());
    EXPECT_EQ(ReadAll(QDir(DataDir()).filePath("cardholders.csv")), "holders");
    EXPECT_EQ(ReadAll(QDir(DataDir()).filePath("vartek.log")), "log");
    EXPECT_FALSE(QFileInfo::exists(QDir(Program()).filePath("cardholders.csv")));
    EXPECT_FALSE(QFileInfo::exists(QDir(Program()).filePath("vartek.log")));
    // The data folder's own directory stays; the old one is left, not lost.
    EXPECT_EQ(ReadAll(QDir(DataDir()).filePath("controllers.dat")), "new directory");
    EXPECT_EQ(ReadAll(QDir(Program()).filePath("controllers.dat")), "old directory");
    // One note is made for each file moved; the file left in place gives none.
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0], "Файл " + QDir(Program()).filePath("cardholders.csv") + " перенесён в " +
                            QDir(DataDir()).filePath("cardholders.csv") + ".");
    EXPECT_TRUE(notes[1].contains("vartek.log"));

    // A second call finds nothing left to move and makes no notes.
    notes.clear();
    EXPECT_EQ(TAppData::ChooseSideDir(Program(), true, DataDir(), &notes), DataDir());
    EXPECT_TRUE(notes.isEmpty());
}

TEST_F(SideDirTest, AFileThatCannotBeCopiedStaysWhereItIs)
{
    Put(Program(), "controllers.dat", "directory");
    // A plain file takes the data folder's path, so the copy cannot succeed.
    WriteAll(DataDir(), "a file where the data folder should be");
    QStringList notes;
    TAppData::ChooseSideDir(Program(), true, DataDir(), &notes);
    // The source file stays, and one note beginning with "Не могу перенести файл" and its path
    // records the failure.
    EXPECT_EQ(ReadAll(QDir(Program()).filePath("controllers.dat")), "directory");
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith("Не могу перенести файл " + QDir(Program()).filePath("controllers.dat")))
        << notes[0].toStdString();
}

TEST(SideDir, SystemProgramFolders)
{
    // /usr/bin and /usr/local/bin count as system folders. An empty path, the test binary's own
    // folder and a folder under /opt do not.
    EXPECT_TRUE(TAppData::IsSystemProgramDir("/usr/bin"));
    EXPECT_TRUE(TAppData::IsSystemProgramDir("/usr/local/bin"));
    EXPECT_FALSE(TAppData::IsSystemProgramDir(QString()));
    EXPECT_FALSE(TAppData::IsSystemProgramDir(QCoreApplication::applicationDirPath()));
    EXPECT_FALSE(TAppData::IsSystemProgramDir("/opt/vartek/bin"));
}

// The module made without a side folder: the user's data folder (Qt's test
// locations under a HOME of the test's own), or the portable program folder.
class DefaultSideDirTest : public SideDirTest {
protected:
    // HOME is pointed into the test folder so that AppDataLocation lies there. ProgramDirOverride
    // makes the module treat Program() as its own folder, and the information notes are collected.
    void SetUp() override
    {
        SideDirTest::SetUp();
        OldHome = qgetenv("HOME");
        qputenv("HOME", Dir.filePath("home").toUtf8());
        TAppData::ProgramDirOverride = Program();
        TAppData::DefaultInfoMessage = [this](const QString& caption, const QString& text) {
            EXPECT_EQ(caption, TAppData::AppTitle());
            Notes.push_back(text);
        };
    }
    // The static hooks and HOME are restored so that later tests see the defaults.
    void TearDown() override
    {
        TAppData::ProgramDirOverride.clear();
        TAppData::ProgramDirInstalled = false;
        TAppData::DefaultInfoMessage = nullptr;
        qputenv("HOME", OldHome);
    }
    static QString UserData() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
    static QString FirstName(const TAppData& data)
    {
        return data.cdsVartek.RecordCount() > 0 ? data.cdsVartek.At(0).NAME : QString();
    }
    QByteArray OldHome;
    std::vector<QString> Notes;
};

TEST_F(DefaultSideDirTest, FilesAndLogInTheUserDataFolder)
{
    // The user data folder must lie under the test's HOME, so nothing is written to the real one.
    ASSERT_TRUE(UserData().startsWith(Dir.filePath("home")));
    // A module built with no arguments chooses its side folder itself.
    auto data = std::make_unique<TAppData>();
    EXPECT_EQ(data->SideDir(), UserData());
    EXPECT_EQ(data->ControllersFile(QString()), QDir(UserData()).filePath("controllers.dat"));
    EXPECT_EQ(data->CardholdersFile(QString()), QDir(UserData()).filePath("cardholders.csv"));
    // The link log goes to the side folder, as a path encoded for the file system.
    EXPECT_EQ(data->LinkSettings().LogDir, QFile::encodeName(UserData()).toStdString());
    data->StoreCardholder(42, "Holder");
    // Destroying the module saves the cardholder list into the user data folder.
    data.reset();
    EXPECT_TRUE(QFileInfo::exists(QDir(UserData()).filePath("cardholders.csv")));
    EXPECT_FALSE(QFileInfo::exists(QDir(Program()).filePath("cardholders.csv")));
    EXPECT_TRUE(Notes.empty());
}

TEST_F(DefaultSideDirTest, PortableInstallationKeepsItsFiles)
{
    // Each folder gets a directory file with its own first name, so FirstName shows which file was
    // loaded.
    vtest::WriteDirectory(Program(), "Portable");
    vtest::WriteDirectory(UserData(), "User");
    TAppData data;
    // With SaveOnDestroy false the module writes nothing back on destruction, and the files stay
    // as the test wrote them.
    data.SaveOnDestroy = false;
    EXPECT_EQ(data.SideDir(), Program());
    EXPECT_EQ(FirstName(data), "Portable");
    EXPECT_EQ(data.LinkSettings().LogDir, QFile::encodeName(Program()).toStdString());
    EXPECT_TRUE(Notes.empty());
}

TEST_F(DefaultSideDirTest, InstalledProgramMovesItsOldFilesAtTheFirstStartOnly)
{
    // Marking the program folder as installed sends the files to the user data folder, with a note
    // for each file moved.
    TAppData::ProgramDirInstalled = true;
    vtest::WriteDirectory(Program(), "Old");
    {
        TAppData data;
        data.SaveOnDestroy = false;
        EXPECT_EQ(data.SideDir(), UserData());
        EXPECT_EQ(FirstName(data), "Old");
        ASSERT_EQ(Notes.size(), 1u);
        EXPECT_EQ(Notes[0], "Файл " + QDir(Program()).filePath("controllers.dat") + " перенесён в " +
                                QDir(UserData()).filePath("controllers.dat") + ".");
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(Program()).filePath("controllers.dat")));
    // The second module finds the moved file in the user data folder and has nothing left to move,
    // so no new note is made.
    TAppData again;
    again.SaveOnDestroy = false;
    EXPECT_EQ(FirstName(again), "Old");
    EXPECT_EQ(Notes.size(), 1u);
}

TEST(Cp1251, EveryByteRoundTrips)
{
    // Every byte value 0..255 must map to one character and back to the same byte.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QString text = Cp1251ToQString(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(QStringToCp1251(text), all);
    EXPECT_EQ(text.at(0xC0), QChar(0x0410));  // А
    EXPECT_EQ(text.at(0xFF), QChar(0x044F));  // я
    EXPECT_EQ(text.at(0xA8), QChar(0x0401));  // Ё
    EXPECT_EQ(text.at(0xB8), QChar(0x0451));  // ё
    EXPECT_EQ(text.at(0xB9), QChar(0x2116));  // №
    EXPECT_EQ(text.at(0x88), QChar(0x20AC));  // €
    // Characters Windows-1251 cannot hold become '?', one per code point. The emoji, two UTF-16
    // units, still gives a single '?'.
    EXPECT_EQ(QStringToCp1251(QStringLiteral("中a😀")), QByteArray("?a?"));
    // The std::string forms convert the same way as the QByteArray forms.
    EXPECT_EQ(QStringToCp1251Std(QStringLiteral("Код")), std::string("\xCA\xEE\xE4"));
    EXPECT_EQ(Cp1251ToQString(std::string("\xCA\xEE\xE4")), QStringLiteral("Код"));
}

}  // namespace
