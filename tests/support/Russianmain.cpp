// The main of test programs that run our programs and compare their Russian
// texts.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The programs under test speak the language of the locale; these tests
    // compare their Russian texts (the English ones set their own locale).
    qputenv("LANG", "ru_RU.UTF-8");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
