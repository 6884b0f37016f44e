#include "CDialog.h"

#include <climits>

#include <QToolTip>
#include <QVariant>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QMenu>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QGuiApplication>
#include <QShortcut>
#include <QVBoxLayout>

#include "Afx.h"
#include "CWinApp.h"
#include "Prompts.h"
#include "Resources.h"

namespace {

// The code page of a field's 8-bit text: Latin-1 unless the field has its own.
const char16_t* CodePageOf(const QObject* edit)
{
    return static_cast<const char16_t*>(edit->property("codePage").value<void*>());
}

// Dialog text is 8-bit: refuse any character that has no code in the field's
// code page rather than let it be stored as a substitute, and any text that
// the field's own rule refuses. A refusal says why beside the field.
class EightBitValidator : public QValidator {
public:
    explicit EightBitValidator(QLineEdit* edit, std::function<std::string(const std::string&)> refuse = {})
        : QValidator(edit), edit_(edit), refuse_(std::move(refuse))
    {
    }

    State validate(QString& input, int&) const override
    {
        bool converted = true;
        const std::string text = FromDialogText(*edit_, input, &converted);
        QString why;
        if (!converted) {
            // By whole characters: an emoji is two UTF-16 units, and either
            // alone would show as "\uFFFD".
            for (qsizetype i = 0; i < input.size();) {
                const bool pair = input.at(i).isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate();
                const QString c = input.mid(i, pair ? 2 : 1);
                i += c.size();
                if (FromDialogText(*edit_, c, &converted), !converted) {
                    const char32_t u = pair ? QChar::surrogateToUcs4(c.at(0), c.at(1)) : c.at(0).unicode();
                    const QString point = QString::number(static_cast<uint>(u), 16).toUpper().rightJustified(4, u'0');
                    why = c.at(0).isPrint() || pair
                              ? QStringLiteral("\u201C%1\u201D (U+%2) cannot be typed here.").arg(c, point)
                              : QStringLiteral("U+%1 cannot be typed here.").arg(point);
                    break;
                }
            }
        } else if (refuse_) {
            why = QString::fromStdString(refuse_(text));
        }
        if (why.isEmpty())
            return Acceptable;
        if (edit_->hasFocus())
            QToolTip::showText(edit_->mapToGlobal(QPoint(0, edit_->height())), why, edit_);
        return Invalid;
    }

private:
    QLineEdit* edit_;
    std::function<std::string(const std::string&)> refuse_;
};

Qt::WindowFlags FlagsFor(const DialogTemplate& t)
{
    Qt::WindowFlags flags = (t.applicationWindow ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

const DialogTemplate& TemplateOrDie(int id)
{
    const DialogTemplate* t = FindDialogTemplate(id);
    if (!t)
        qFatal("no dialog template %d", id);
    return *t;
}

}  // namespace

QIcon LoadIconResource(int id)
{
    QIcon icon;
    if (const ImageResource* image = FindImage(id)) {
        for (const char* path : image->paths) {
            if (path)
                icon.addFile(QString::fromLatin1(path));
        }
    }
    return icon;
}

QPixmap LoadBitmapResource(int id)
{
    const ImageResource* image = FindImage(id);
    if (!image)
        return {};
    // An icon finds the @2x image beside the file and picks it on a high-DPI screen.
    const QString path = QString::fromLatin1(image->paths[0]);
    const QSize size = QPixmap(path).size();
    return QIcon(path).pixmap(size, qApp->devicePixelRatio());
}

CDialog::CDialog(int templateId, QWidget* parent)
    : QDialog(parent, FlagsFor(TemplateOrDie(templateId))), m_templateId(templateId),
      m_template(FindDialogTemplate(templateId))
{
    m_helpShortcut = new QShortcut(QKeySequence::HelpContents, this);
    connect(m_helpShortcut, &QShortcut::activated, this, [this] { SendCommand(ID_HELP); });
}

CDialog::~CDialog() = default;

int CDialog::DoModal()
{
    Create();
    return exec();
}

void CDialog::Create()
{
    if (m_created)
        return;
    m_created = true;
    BuildFromTemplate();
    OnInitDialog();
    AlignLabelsWithFields();
}

// Qt centres a field's text in its box, where the templates' platform drew it
// nearer the top, so a label at its template position sits a few pixels above
// its field's text. Each label that has a field to its right in the same row
// moves up or down to share that field's centre; nothing else moves.
void CDialog::AlignLabelsWithFields()
{
    const QList<QWidget*> children = m_client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* widget : children) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || !label->pixmap().isNull())
            continue;
        const QRect r = label->geometry();
        QWidget* field = nullptr;
        for (QWidget* candidate : children) {
            if (!qobject_cast<QLineEdit*>(candidate) && !qobject_cast<QComboBox*>(candidate))
                continue;
            const QRect f = candidate->geometry();
            if (f.left() < r.left() || r.center().y() < f.top() || r.center().y() > f.bottom())
                continue;
            if (!field || f.left() < field->geometry().left())
                field = candidate;
        }
        if (field) {
            const QRect f = field->geometry();
            label->move(r.left(), f.top() + (f.height() - r.height()) / 2);
        }
    }
}

bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

void CDialog::EndDialog(int result)
{
    done(result);
}

void CDialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnSysCommand(unsigned id)
{
    switch (id & 0xFFF0) {
    case SC_CLOSE: close(); break;
    case SC_MINIMIZE: showMinimized(); break;
    default: break;  // the window manager does the rest
    }
}

bool CDialog::OnRoute(Event event, int id)
{
    if (event != Event::Command)
        return false;
    switch (id) {
    case IDOK: OnOK(); return true;
    case IDCANCEL: OnCancel(); return true;
    default:
        // Commands that no window handles go on to the application object.
        return AfxGetApp() && AfxGetApp()->OnRoute(event, id);
    }
}

void CDialog::reject()
{
    SendCommand(IDCANCEL);
}

void CDialog::accept()
{
    SendCommand(IDOK);
}

void CDialog::OnPaint(QPainter&) {}

void CDialog::OnDropFiles(const QStringList&) {}

namespace {

QStringList LocalFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

}  // namespace

void CDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CDialog::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    OnDropFiles(paths);
}

void CDialog::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    OnPaint(dc);
}

bool CDialog::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    const int id = control ? GetDlgCtrlID(control) : 0;
    if (id != 0 && event->type() == QEvent::FocusOut) {
        // Focus that leaves with the whole window (a message box, another
        // program), for a menu or for the menu bar (Alt) comes back to the
        // same field: the field is left only when the focus moves within the dialog.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason)
            SendNotify(Event::KillFocus, id);
    } else if (id != 0 && event->type() == QEvent::MouseButtonRelease && qobject_cast<QLabel*>(control) &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        SendCommand(id);  // a picture that reports clicks
    }
    return QDialog::eventFilter(watched, event);
}

void CDialog::BuildFromTemplate()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_template->menu != 0)
        BuildMenu(m_template->menu);

    m_client = new QWidget(this);
    const DialogBaseUnits base = BaseUnits();
    m_client->setFixedSize(DialogUnitsToPixels(QRect(0, 0, m_template->cx, m_template->cy), base).size());
    // A dialog larger than the screen (a large font, a scale of 2, a small
    // screen) scrolls its controls rather than put some of them off screen.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() - QSize(32, 64 + (m_template->menu ? 24 : 0))
                              : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize shown = m_client->size();
    if (m_client->width() > room.width() || m_client->height() > room.height()) {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(m_client);
        const QSize bars(scroll->verticalScrollBar()->sizeHint().width(), scroll->horizontalScrollBar()->sizeHint().height());
        shown = (m_client->size() + bars).boundedTo(room);
        layout->addWidget(scroll);
    } else {
        layout->addWidget(m_client);
    }
    setWindowTitle(QString::fromLatin1(m_template->caption));

    QList<QWidget*> frames;
    bool haveDefault = false;
    for (const ControlTemplate& control : m_template->controls) {
        QWidget* widget = MakeControl(control);
        widget->setGeometry(DialogUnitsToPixels(QRect(control.x, control.y, control.cx, control.cy), base));
        if (control.kind == ControlKind::Picture)
            widget->resize(widget->sizeHint());  // a picture takes its image's size
        if (control.kind == ControlKind::Label)
            FitLabel(*widget);
        if (control.kind == ControlKind::GroupBox)
            frames << widget;
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // Qt allows one default button; Enter presses the first in template order.
            if ((control.style & kDefaultButton) && !haveDefault) {
                button->setDefault(true);
                haveDefault = true;
            }
        }
        if (control.id != kNoId)
            RegisterControl(control.id, widget);
    }
    // Group boxes are frames drawn behind the controls they enclose.
    for (QWidget* frame : frames) {
        frame->lower();
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A dialog keeps its template's size. Fixed once, before the window exists:
    // a layout that keeps it fixed would set it again at every show.
    QSize size = shown;
    if (m_menuBar)
        size.rheight() += m_menuBar->heightForWidth(size.width());
    setFixedSize(size);
}

// The templates' label rectangles fit the font they were drawn for. With a
// wider or taller platform font, a label grows to its text: to the right, and
// up and down alike, so that its text stays centred on the field beside it.
void CDialog::FitLabel(QWidget& label)
{
    const QSize hint = label.sizeHint();
    QRect r = label.geometry();
    if (hint.width() > r.width())
        r.setWidth(hint.width());
    if (hint.height() > r.height()) {
        const int centre2 = 2 * r.top() + r.height();  // twice the centre, to keep it exact
        r.setHeight(hint.height());
        r.moveTop((centre2 - hint.height()) / 2);
    }
    label.setGeometry(r);
    if (auto* text = qobject_cast<QLabel*>(&label))
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

namespace {

// The free room beside `field` on its row, to the left (or right) as far as
// the nearest control there or the client area's edge; group boxes, which
// hold the rows, are not in the way.
int RoomBeside(const QWidget& field, const QList<QWidget*>& others, bool left, int clientWidth)
{
    const QRect at = field.geometry();
    int edge = left ? 0 : clientWidth;
    for (const QWidget* other : others) {
        if (other == &field || !other->isVisible() || qobject_cast<const QGroupBox*>(other) ||
            other->property("pomanderMark").toBool())
            continue;
        const QRect g = other->geometry();
        if (g.bottom() < at.top() || g.top() > at.bottom())
            continue;
        if (left && g.right() < at.left())
            edge = std::max(edge, g.right() + 1);
        else if (!left && g.left() > at.right())
            edge = std::min(edge, g.left());
    }
    return left ? at.left() - edge : edge - at.right() - 1;
}

}  // namespace

void CDialog::SetFieldMark(int id, const QString& why)
{
    QWidget* field = GetDlgItem(id);
    if (!field)
        return;
    QLabel* mark = m_fieldMarks.value(id);
    field->setToolTip(why);
    field->setAccessibleDescription(why);
    if (why.isEmpty()) {
        if (mark)
            mark->hide();
        return;
    }
    if (!mark) {
        mark = new QLabel(m_client);
        mark->setProperty("pomanderMark", true);
        mark->setAccessibleName(QStringLiteral("Not made by the game"));
        m_fieldMarks.insert(id, mark);
    }
    // In the room beside the field, on the same side and of the same size for
    // every field of its column: before them where there is room for a sign
    // that can be made out, else after them.
    QList<QWidget*> others;
    for (QWidget* control : m_client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        others << control;
    const QRect at = field->geometry();
    int before = INT_MAX, after = INT_MAX;
    for (QWidget* control : std::as_const(m_controls)) {
        if (!qobject_cast<QLineEdit*>(control) || control->geometry().left() != at.left())
            continue;
        before = std::min(before, RoomBeside(*control, others, true, m_client->width()));
        after = std::min(after, RoomBeside(*control, others, false, m_client->width()));
    }
    const int gap = std::max(1, at.height() / 16);
    const int least = std::min(12, at.height());  // a sign smaller than this is not made out
    const bool left = before >= least + 2 * gap || before >= after;
    const int size = std::clamp((left ? before : after) - 2 * gap, least, std::min(16, at.height()));
    const int x = left ? at.left() - gap - size : at.right() + 1 + gap;
    mark->setGeometry(x, at.top() + (at.height() - size) / 2, size, size);
    mark->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(size, size), devicePixelRatioF()));
    mark->setToolTip(why);
    mark->setAccessibleDescription(why);
    mark->show();
    mark->raise();
}

QString CDialog::FieldMark(int id) const
{
    const QLabel* mark = m_fieldMarks.value(id);
    return mark && !mark->isHidden() ? mark->toolTip() : QString();
}

QWidget* CDialog::MakeControl(const ControlTemplate& control)
{
    const QString text = QString::fromLatin1(control.text);
    switch (control.kind) {
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(m_client);
        if (control.style & kDigitsOnly)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        else
            edit->setValidator(new EightBitValidator(edit));
        edit->installEventFilter(this);
        const int id = control.id;
        connect(edit, &QLineEdit::textEdited, this, [this, id] { SendNotify(Event::Change, id); });
        return edit;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, m_client);
        const int id = control.id;
        connect(button, &QPushButton::clicked, this, [this, id] { SendCommand(id); });
        return button;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, m_client);
    case ControlKind::Label: {
        auto* label = new QLabel(text, m_client);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::Picture: {
        auto* picture = new QLabel(m_client);
        picture->setPixmap(LoadBitmapResource(control.image));
        if (control.style & kNotify) {
            picture->setCursor(Qt::PointingHandCursor);
            picture->installEventFilter(this);
        }
        return picture;
    }
    }
    return new QWidget(m_client);
}

void CDialog::BuildMenu(int menuId)
{
    const MenuTemplate* menu = FindMenuTemplate(menuId);
    if (!menu)
        return;
    m_menuBar = new QMenuBar(this);
    layout()->setMenuBar(m_menuBar);
    QHash<QString, QMenu*> popups;
    for (const MenuItemTemplate& item : menu->items) {
        const QString popupTitle = QString::fromLatin1(item.popup);
        QMenu*& popup = popups[popupTitle];
        if (!popup)
            popup = m_menuBar->addMenu(popupTitle);
        if (!item.text) {
            popup->addSeparator();
            continue;
        }
        const int command = item.command;
        QAction* action = popup->addAction(QString::fromLatin1(item.text));
        if (item.shortcut) {
            const QKeySequence keys(QString::fromLatin1(item.shortcut));
            // F1 stays the general help, as in every window: a menu item that
            // names it shows the key without taking it.
            if (keys == QKeySequence(QKeySequence::HelpContents))
                action->setText(action->text() + u'\t' + keys.toString(QKeySequence::NativeText));
            else
                action->setShortcut(keys);
        }
        connect(action, &QAction::triggered, this, [this, command] { SendCommand(command); });
        m_menuCommands.insert(command, action);
    }
}

void CDialog::EnableMenuItem(int command, bool enabled)
{
    if (QAction* action = m_menuCommands.value(command))
        action->setEnabled(enabled);
}

QWidget* CDialog::GetDlgItem(int id) const
{
    return m_controls.value(id, nullptr);
}

int CDialog::GetDlgCtrlID(const QWidget* control) const
{
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        if (it.value() == control)
            return it.key();
    }
    return 0;
}

int CDialog::GetFocusedItemId() const
{
    return GetDlgCtrlID(QApplication::focusWidget());
}

void CDialog::RegisterControl(int id, QWidget* control)
{
    if (id != 0)
        m_controls.insert(id, control);
}

void CDialog::SetDlgItemText(int id, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id)))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(GetDlgItem(id)))
        label->setText(text);
    else if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(id)))
        button->setText(text);
}

QString CDialog::GetDlgItemText(int id) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id)))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(id)))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(id)))
        return button->text();
    return {};
}

void CDialog::LimitCharacters(int id, std::function<std::string(const std::string&)> refuse, const char16_t* codePage)
{
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id))) {
        edit->setProperty("codePage", QVariant::fromValue(static_cast<void*>(const_cast<char16_t*>(codePage))));
        edit->setValidator(new EightBitValidator(edit, std::move(refuse)));
    }
}

void CDialog::OfferCharacters(int id, const QString& title, const QStringList& characters)
{
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id));
    if (!edit)
        return;
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(edit, &QWidget::customContextMenuRequested, edit, [edit, title, characters](const QPoint& at) {
        QMenu* menu = edit->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        QMenu* insert = menu->addMenu(title);
        for (const QString& c : characters) {
            // Put in as typed text is: the field's rule is asked first.
            insert->addAction(c, edit, [edit, c] { edit->insert(c); });
        }
        menu->popup(edit->mapToGlobal(at));
    });
}

std::string FromDialogText(const QWidget& control, const QString& text, bool* converted)
{
    const char16_t* page = CodePageOf(&control);
    std::string out;
    bool all = true;
    for (QChar c : text) {
        int code = -1;
        if (!page)
            code = c.unicode() <= 0xFF ? c.unicode() : -1;
        for (int b = 0; page && b < 256 && code < 0; ++b) {
            if (page[b] == c.unicode())
                code = b;
        }
        all = all && code >= 0;
        out += static_cast<char>(code >= 0 ? code : '?');
    }
    if (converted)
        *converted = all;
    return out;
}

QString ToDialogText(const QWidget& control, const std::string& text)
{
    const char16_t* page = CodePageOf(&control);
    QString out;
    for (const char c : text)
        out += QChar(page ? page[static_cast<unsigned char>(c)] : static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

bool CDialog::SetLabelFor(const QString& labelText, int controlId)
{
    QWidget* control = GetDlgItem(controlId);
    for (QLabel* label : m_client->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->text() == labelText && control) {
            label->setBuddy(control);
            return true;
        }
    }
    return false;
}

void CDialog::SetIcon(const QIcon& icon, bool /*big*/)
{
    setWindowIcon(icon);  // one QIcon carries both the big and the small image
}

QFont CDialog::GetFont() const
{
    return font();
}

DialogBaseUnits CDialog::BaseUnits() const
{
    // Measured once: the font is set before the controls are built, and
    // measuring it costs more than placing all of them.
    if (!m_baseUnits || m_baseUnitsFont != font()) {
        m_baseUnitsFont = font();
        m_baseUnits = BaseUnitsOf(m_baseUnitsFont);
    }
    return *m_baseUnits;
}

QRect CDialog::MapTemplatePixels(const QRect& templatePixels) const
{
    return TemplatePixelsToPixels(templatePixels, BaseUnits());
}

int CDialog::MessageBox(const QString& text, const QString& caption, unsigned type)
{
    const QString title = caption.isEmpty() ? AfxGetAppTitle() : caption;
    return Prompts::Current().MessageBox(this, text, title, type);
}

void CDialog::WinHelp(unsigned data, unsigned command)
{
    if (AfxGetApp())
        AfxGetApp()->WinHelp(data, command, this);
}
