#include "ModalWatcher.h"

#include "CDialog.h"

ModalWatcher::ModalWatcher(std::function<void(CDialog&)> act) : act_(std::move(act))
{
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto* dialog = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == last_ || !dialog->isVisible())
            return;
        // A dialog is shown some moments before the window system makes it the
        // active window: until then the keyboard's focus is still in the window
        // below (a field of the main window), as it is for a player.
        if (QApplication::activeWindow() != dialog)
            return;
        last_ = dialog;
        ++seen;
        act_(*dialog);
    });
    timer_.start();
}

ModalWatcher::~ModalWatcher()
{
    timer_.stop();
}
