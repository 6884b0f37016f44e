// The main() of every GUI test program: an offscreen Qt application, so that
// neither the tests nor their discovery at build time need a display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Pomander"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
