// The main() of every GUI test program: an offscreen Qt application, so that
// neither the tests nor their discovery at build time need a display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include <cstdlib>

#include "Afx.h"
#include "Prompts.h"
#include "TestBackups.h"

namespace {

// In place whenever a test has not put in its own FakePrompts: a real message
// box or file chooser would wait for a click that never comes.
class NoPrompts : public Prompts {
public:
    int MessageBox(QWidget*, const QString& text, const QString&, unsigned) override
    {
        ADD_FAILURE() << "unexpected message box: " << text.toStdString();
        return IDOK;
    }
    QString ChooseFileToOpen(QWidget*, const FileChooserOptions&) override
    {
        ADD_FAILURE() << "unexpected file chooser";
        return {};
    }
    int ChooseFromList(QWidget*, const QString& title, const QString&, const QStringList&, const QList<bool>&) override
    {
        ADD_FAILURE() << "unexpected list chooser " << title.toStdString();
        return -1;
    }
    void ShowHelpWindow(QWidget*, const QUrl& page) override
    {
        ADD_FAILURE() << "unexpected help window " << page.toString().toStdString();
    }
    bool OpenHelpPage(const QUrl& page) override
    {
        ADD_FAILURE() << "unexpected help page " << page.toString().toStdString();
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    NoPrompts noPrompts;
    Prompts::Install(&noPrompts);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    Prompts::Install(nullptr);
    return result;
}
