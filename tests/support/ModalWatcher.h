#pragma once
// Acts on modal dialogs as they appear, so that a test can drive a command
// whose dialog runs modally (the goods dialog, the About box).

#include <functional>

#include <QApplication>
#include <QPointer>
#include <QTimer>

class CDialog;

class ModalWatcher {
public:
    // `act` gets each new modal CDialog once, when it has become the active
    // window (and so has the keyboard); it must end the dialog's run.
    explicit ModalWatcher(std::function<void(CDialog&)> act);
    ~ModalWatcher();

    int seen = 0;

private:
    std::function<void(CDialog&)> act_;
    QTimer timer_;
    QPointer<QWidget> last_;
};
