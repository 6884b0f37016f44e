// The About box: its picture answers clicks with one of five messages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTest>

#include "AboutBoxDlg.h"
#include "Afx.h"
#include "FakePrompts.h"
#include "ResourceIds.h"

namespace {

// Swaps in a chance for one test and puts the real one back.
class ChanceOverride {
public:
    // The chance is static and shared by all boxes. Restoring it in the destructor also covers a
    // test that a failed ASSERT leaves early.
    explicit ChanceOverride(CAboutBoxDlg::Chance chance) : saved_(CAboutBoxDlg::s_chance) { CAboutBoxDlg::s_chance = chance; }
    ~ChanceOverride() { CAboutBoxDlg::s_chance = saved_; }

private:
    CAboutBoxDlg::Chance saved_;
};

class AboutBox : public ::testing::Test {
protected:
    static void Show(CAboutBoxDlg& box)
    {
        box.Create();
        box.show();
        box.activateWindow();
        // ASSERT_TRUE needs a function returning void, and a failure leaves only Show: the calling
        // test is marked as failed but runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    }

    // Clicks the picture `n` times and returns the messages shown.
    QStringList Click(CAboutBoxDlg& box, int n)
    {
        // `prompts` gathers messages for the whole test, so the count before the clicks marks
        // where the new ones begin.
        const qsizetype before = prompts.messages.size();
        for (int i = 0; i < n; ++i)
            QTest::mouseClick(box.GetDlgItem(IDC_ABOUT_PICTURE), Qt::LeftButton);
        QStringList texts;
        for (qsizetype i = before; i < prompts.messages.size(); ++i)
            texts << prompts.messages[i].text;
        return texts;
    }

    FakePrompts prompts;
};

// A global, so that the draw lambda can count without capturing anything.
int g_draws = 0;

}  // namespace

TEST_F(AboutBox, EachDrawModuloFivePicksItsMessage)
{
    g_draws = 0;
    // The draws are 0, 6, 12, 18 and 24, which modulo 5 give 0 to 4. Steps of 6 show that the
    // remainder is taken, as all but the first draw lie beyond the five messages.
    ChanceOverride chance({[] { return std::time_t{0}; }, [](unsigned) {}, [] { return 6 * g_draws++; }});
    CAboutBoxDlg box;
    Show(box);

    EXPECT_EQ(Click(box, 5), (QStringList{"Hi!", "I like stuff.", "Sorry, Joe the Talking Toilet isn't in this program either.",
                                          "Send me money!", "Give a hoot, don't be stupid!"}));
    for (const ShownMessage& m : prompts.messages) {
        EXPECT_EQ(m.owner, &box);
        EXPECT_EQ(m.caption, "Boing!");
        EXPECT_EQ(m.type, MB_OK) << "a single OK and no icon";
    }
    EXPECT_TRUE(box.isVisible()) << "the About box stays open";
}

TEST_F(AboutBox, OnlyALeftClickOnThePictureAnswers)
{
    CAboutBoxDlg box;
    Show(box);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
        QTest::mouseClick(box.GetDlgItem(IDC_ABOUT_PICTURE), button);
    EXPECT_TRUE(prompts.messages.isEmpty());
    // Shows that the picture does respond, so the empty list above is not the result of a dead
    // control.
    EXPECT_EQ(Click(box, 1).size(), 1);
}

TEST_F(AboutBox, TwoBoxesOpenedInTheSameSecondAnswerTheSameSeries)
{
    // Only the clock is fixed. The real seed and draw functions are read from s_chance here,
    // before the constructor replaces it.
    ChanceOverride chance({[] { return std::time_t{1'700'000'000}; }, CAboutBoxDlg::s_chance.seed, CAboutBoxDlg::s_chance.draw});
    QStringList first, second;
    {
        // Each box has its own block, so the first is gone before the second is opened and starts
        // its series.
        CAboutBoxDlg box;
        Show(box);
        first = Click(box, 12);
    }
    {
        CAboutBoxDlg box;
        Show(box);
        second = Click(box, 12);
    }
    EXPECT_EQ(first, second);
    // Without this check, a box that kept repeating one message would pass too.
    EXPECT_GT(QSet<QString>(first.begin(), first.end()).size(), 1) << "the series should vary";
}

TEST_F(AboutBox, ShowsItsTextsAndPicture)
{
    CAboutBoxDlg box;
    Show(box);
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.GetDlgItemText(IDOK), "OK");
    auto* picture = qobject_cast<QLabel*>(box.GetDlgItem(IDC_ABOUT_PICTURE));
    // The cast gives null for anything but a QLabel, and the next line dereferences it, so the
    // test must stop here.
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(76, 94));

    QTest::keyClick(&box, Qt::Key_Return);  // OK is the default button
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), IDOK);
}

// The picture is drawn on the window's own background: in a dark palette its
// corners are the window's colour, not a light square.
TEST_F(AboutBox, ThePictureSitsOnTheWindowsOwnBackground)
{
    CAboutBoxDlg box;
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 34));
    dark.setColor(QPalette::WindowText, Qt::white);
    // Set before Create, so that the dark palette is already in place when the dialog is built.
    box.setPalette(dark);
    box.Create();
    box.show();
    QApplication::processEvents();
    QWidget* picture = box.GetDlgItem(IDC_ABOUT_PICTURE);
    const QImage shot = picture->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Looks one pixel in from the two upper corners, where the window's colour should show.
    for (const QPoint corner : {QPoint(1, 1), QPoint(shot.width() - 2, 1)})
        EXPECT_EQ(shot.pixelColor(corner).rgb(), QColor(30, 30, 34).rgb()) << corner.x();
}
