#pragma once
// A party editor window shown offscreen and registered as the main window,
// with fake prompts and a scratch directory for fixture files.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <memory>

#include "CWinApp.h"
#include "FakePrompts.h"
#include "FaultyStream.h"
#include "PartyEditorDlg.h"
#include "ResourceIds.h"
#include "StateFixture.h"

// An editor whose Open of "faulty.zst" hands it a stream in memory that can be
// made to fail. Other paths open real files, unless `openError` makes every
// such open fail as the system would, with that errno.
class FaultyEditor : public CPartyEditorDlg {
public:
    explicit FaultyEditor(bool buffered = true) : file(StateFixture().bytes, buffered) {}
    FaultyStream file;
    int openError = 0;    // every open fails so
    int updateError = 0;  // an open for update fails so, as on a read-only mount

protected:
    std::FILE* OpenStateFile(const QString& path, bool forUpdate) override
    {
        if (path == QStringLiteral("faulty.zst"))
            return file.release();
        if (openError != 0 || (forUpdate && updateError != 0)) {
            errno = openError != 0 ? openError : updateError;
            return nullptr;
        }
        return CPartyEditorDlg::OpenStateFile(path, forUpdate);
    }
};

// Replaces a field's text by typing `text` into it, a key per character as a
// user would: QTest has no key code for a character of another keyboard
// layout, and an emoji is two UTF-16 units.
inline void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
        const QString c = text.mid(i, pair ? 2 : 1);
        i += c.size();
        if (c.at(0).unicode() < 0x80)
            QTest::keyClick(edit, c.at(0).toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, c, Qt::NoModifier);
    }
}

template <class Editor = CPartyEditorDlg>
class EditorHarness : public ::testing::Test {
protected:
    void SetUp() override { ReopenWindow(); }

    // A new main window, shown and active, in place of the one before.
    void ReopenWindow()
    {
        dlg = std::make_unique<Editor>();
        app.m_pMainWnd = dlg.get();
        dlg->Create();
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }

    void TearDown() override { app.m_pMainWnd = nullptr; }

    // Writes the bytes to a file and opens it through File, Open.
    std::filesystem::path Open(const std::vector<std::uint8_t>& bytes, const std::string& name = "state.zst")
    {
        const auto path = dir.Write(name, bytes);
        OpenPath(path);
        return path;
    }

    void OpenPath(const std::filesystem::path& path)
    {
        prompts.chosenPaths << QString::fromStdString(path.string());
        dlg->SendCommand(ID_FILE_OPEN);
    }

    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(dlg->GetDlgItem(id)); }
    QString Text(int id) const { return Edit(id)->text(); }
    QComboBox* Members() const { return qobject_cast<QComboBox*>(dlg->GetDlgItem(IDC_MEMBER_LIST)); }
    QPushButton* Button(int id) const { return qobject_cast<QPushButton*>(dlg->GetDlgItem(id)); }

    // Replaces the field's text by typing, as a user would.
    void Type(int id, const QString& text)
    {
        TypeInto(Edit(id), text);
    }

    // Leaves the field with Tab, which moves the focus to the next control.
    void Leave(int id) { QTest::keyClick(Edit(id), Qt::Key_Tab); }

    // Chooses a member in the list with the keyboard, as a user would.
    void ChooseMember(int member)
    {
        QComboBox* list = Members();
        list->setFocus(Qt::TabFocusReason);
        while (list->currentIndex() < member)
            QTest::keyClick(list, Qt::Key_Down);
        while (list->currentIndex() > member)
            QTest::keyClick(list, Qt::Key_Up);
    }

    FakePrompts prompts;
    CWinApp app;
    TempDir dir;
    std::unique_ptr<Editor> dlg;
};
