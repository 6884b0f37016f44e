#pragma once
// The About box, which answers a click on its picture with a random message,
// and the help command.

#include <ctime>

#include "CDialog.h"

class CAboutBoxDlg : public CDialog {
public:
    explicit CAboutBoxDlg(QWidget* parent = nullptr);

    // The clock that seeds the generator, and the generator itself. Each About
    // box seeds it again from the clock in whole seconds.
    struct Chance {
        std::time_t (*now)();
        void (*seed)(unsigned);
        int (*draw)();
    };
    static Chance s_chance;

    static constexpr const char* kMessages[] = {
        "Hi!",
        "I like stuff.",
        "Sorry, Joe the Talking Toilet isn't in this program either.",
        "Send me money!",
        "Give a hoot, don't be stupid!",
    };

protected:
    bool OnRoute(Event event, int id) override;
    bool OnInitDialog() override;

private:
    void OnPictureClicked();

    static const Route<CAboutBoxDlg> s_routes[];
};

// The help topic of the party editor window.
inline constexpr unsigned kHelpTopicPartyEditor = 100;

// Shows the party editor's topic of the help file.
void ShowPartyEditorHelp(CDialog& window);
