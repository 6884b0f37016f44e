#pragma once
// A dialog built from a resource template, run modally or shown for tests.
//
// Controls are created from the template in template order, which is also the
// keyboard order; their positions convert from dialog units with the dialog
// font's base units. Commands and notifications from the controls and the menu
// enter through OnRoute, which derived classes answer from their route tables.

#include <QDialog>
#include <QFont>

#include <functional>
#include <optional>
#include <string>

#include <QHash>
#include <QIcon>
#include <QStringList>

#include "DataExchange.h"
#include "DialogUnits.h"
#include "Routing.h"

class QAction;
class QLabel;
class QMenuBar;
class QShortcut;
struct DialogTemplate;
struct ControlTemplate;

// A field's text in its 8-bit code page and back; `converted` tells whether
// every character had a code (the others become "?").
std::string FromDialogText(const QWidget& control, const QString& text, bool* converted = nullptr);
QString ToDialogText(const QWidget& control, const std::string& text);

class CDialog : public QDialog {
public:
    explicit CDialog(int templateId, QWidget* parent = nullptr);
    ~CDialog() override;

    // Builds the controls, runs OnInitDialog, then runs the dialog modally.
    // Returns the result given to EndDialog.
    int DoModal();
    // Builds the controls and runs OnInitDialog without a modal run. DoModal
    // calls it; tests call it to show the dialog themselves.
    void Create();

    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    // Takes the form in (true) or gives the held values back (false).
    // Returns false when a take-in stopped at a bad entry.
    bool UpdateData(bool saveAndValidate = true);

    void EndDialog(int result);
    virtual void OnOK();      // IDOK: take in, then end with IDOK
    virtual void OnCancel();  // IDCANCEL, Escape and the close box: end with IDCANCEL

    // Enables or disables the menu item that sends `command`.
    void EnableMenuItem(int command, bool enabled);
    // Sends a command or notification exactly as a control or menu would.
    bool SendCommand(int id) { return OnRoute(Event::Command, id); }
    bool SendNotify(Event event, int id) { return OnRoute(event, id); }
    // A command from the window's system menu.
    virtual void OnSysCommand(unsigned id);

    QWidget* GetDlgItem(int id) const;
    int GetDlgCtrlID(const QWidget* control) const;  // 0 when it is none of ours
    int GetFocusedItemId() const;
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    void SetWindowText(const QString& title) { setWindowTitle(title); }
    QString GetWindowText() const { return windowTitle(); }
    void SetIcon(const QIcon& icon, bool big);
    bool IsIconic() const { return isMinimized(); }

    // The dialog's font, from which its dialog units are measured.
    QFont GetFont() const;
    DialogBaseUnits BaseUnits() const;
    // Client-area pixels of a rectangle given in pixels of the templates' own
    // font (see TemplatePixelsToPixels); for controls made at run time.
    QRect MapTemplatePixels(const QRect& templatePixels) const;
    // The parent of every control: the client area, below any menu bar.
    QWidget* ClientArea() const { return m_client; }
    // Adds a control made at run time. Id 0 is never looked up.
    void RegisterControl(int id, QWidget* control);

    int MessageBox(const QString& text, const QString& caption = {}, unsigned type = 0);
    // Gives a text field its own 8-bit code page (256 code points; Latin-1
    // when null) and a rule: `refuse` tells, for the 8-bit text as it would
    // become, why it cannot be taken (empty when it can). A refused key or
    // paste leaves the text as it was and shows the reason beside the field.
    void LimitCharacters(int id, std::function<std::string(const std::string&)> refuse,
                         const char16_t* codePage = nullptr);
    // Puts characters a keyboard may lack on the field's context menu, under
    // `title` ("Insert PSI letter"): each inserts itself where the cursor is,
    // as a key would (the field's rule still applies).
    void OfferCharacters(int id, const QString& title, const QStringList& characters);
    // Marks a field with a warning sign in the room beside it (before it, or
    // after where there is more room), `why` its tooltip and, on the sign and
    // the field, the accessible description; an empty `why` takes it away.
    // The field keeps what is typed.
    void SetFieldMark(int id, const QString& why);
    // The mark's text, or empty where the field has none.
    QString FieldMark(int id) const;
    // Makes the label with this text the control's label, from which screen
    // readers take the control's name. False when there is no such label.
    bool SetLabelFor(const QString& labelText, int controlId);
    // Whether files dropped on the window reach OnDropFiles.
    void DragAcceptFiles(bool accept = true) { setAcceptDrops(accept); }
    void WinHelp(unsigned data, unsigned command);

    int TemplateId() const { return m_templateId; }

protected:
    virtual bool OnRoute(Event event, int id);
    // While minimised the window paints itself; otherwise nothing is drawn here.
    virtual void OnPaint(QPainter& dc);
    // Local files dropped on the window, in the order given.
    virtual void OnDropFiles(const QStringList& paths);

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    void reject() override;
    void accept() override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFromTemplate();
    QWidget* MakeControl(const ControlTemplate& control);
    static void FitLabel(QWidget& label);
    void AlignLabelsWithFields();
    void BuildMenu(int menuId);
    QHash<int, QAction*> m_menuCommands;
    QHash<int, QLabel*> m_fieldMarks;

    const int m_templateId;
    const DialogTemplate* m_template;
    QWidget* m_client = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QShortcut* m_helpShortcut = nullptr;
    QHash<int, QWidget*> m_controls;
    bool m_created = false;
    mutable std::optional<DialogBaseUnits> m_baseUnits;
    mutable QFont m_baseUnitsFont;
};

// Images from the resource templates.
QIcon LoadIconResource(int id);
QPixmap LoadBitmapResource(int id);
