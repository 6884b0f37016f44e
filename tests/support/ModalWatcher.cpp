/*
 * Polls every 5 ms for a visible modal CDialog and passes it on unless it is the one handled last.
 */
#include "ModalWatcher.h"

#include "CDialog.h"

ModalWatcher::ModalWatcher(std::function<void(CDialog&)> act) : act_(std::move(act))
{
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto* dialog = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == last_ || !dialog->isVisible())
            return;
        // Set before acting, as the callback may run events that fire the timer again.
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
