/*
 * Carries numbers and text between line edits and member variables, in the direction
 * m_bSaveAndValidate gives. One CDataExchange passes through a whole run of DDX_ and DDV_ calls: a
 * DDX_ records its control, the DDV_ after it checks that control, and the first Fail turns the
 * remaining calls into no-ops. A DDV_MaxChars must therefore come straight after the DDX_Text
 * whose value it limits.
 */
#include "DataExchange.h"

#include <limits>

#include <QLineEdit>

#include "Afx.h"
#include "CDialog.h"

namespace {

QLineEdit* EditOf(CDataExchange* pDX, int controlId)
{
    return qobject_cast<QLineEdit*>(pDX->m_pDlgWnd->GetDlgItem(controlId));
}

// Reads optional sign and digits into a magnitude, saturating far beyond 2^32.
NumberParse ParseDecimal(const QString& text, bool allowSign, bool& negative, unsigned long long& magnitude)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return NumberParse::Empty;
    qsizetype i = 0;
    negative = false;
    // Without allowSign a sign falls through to the digit loop and is refused there, so "-5" is
    // not a number for ParseUnsigned.
    if (allowSign && (trimmed[0] == u'-' || trimmed[0] == u'+')) {
        negative = trimmed[0] == u'-';
        ++i;
    }
    // A sign with no digits after it.
    if (i == trimmed.size())
        return NumberParse::NotANumber;
    magnitude = 0;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c < u'0' || c > u'9')
            return NumberParse::NotANumber;
        // Stops accumulating at 2^40 but goes on checking characters, so a long number with a
        // stray letter is still refused. The magnitude stays below about 1.1e13, which neither
        // overflows here nor when ParseSigned negates it.
        if (magnitude < (1ull << 40))
            magnitude = magnitude * 10 + static_cast<unsigned>(c.unicode() - u'0');
    }
    return NumberParse::Ok;
}

const QString kNotANumber = QStringLiteral("Please enter a whole number.");

}  // namespace

void CDataExchange::Fail(const QString& message)
{
    m_failed = true;
    m_pDlgWnd->MessageBox(message, {}, MB_OK | MB_ICONWARNING);
}

NumberParse ParseSigned(const QString& text, std::int32_t& value)
{
    bool negative = false;
    unsigned long long magnitude = 0;
    const NumberParse result = ParseDecimal(text, true, negative, magnitude);
    if (result != NumberParse::Ok)
        return result;
    const long long signedValue = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    // Clamps to the 32-bit range: "-3000000000" gives -2147483648.
    if (signedValue > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    else if (signedValue < std::numeric_limits<std::int32_t>::min())
        value = std::numeric_limits<std::int32_t>::min();
    else
        value = static_cast<std::int32_t>(signedValue);
    return NumberParse::Ok;
}

NumberParse ParseUnsigned(const QString& text, std::uint32_t& value)
{
    bool negative = false;
    unsigned long long magnitude = 0;
    const NumberParse result = ParseDecimal(text, false, negative, magnitude);
    if (result != NumberParse::Ok)
        return result;
    // Clamps as ParseSigned does: "5000000000" gives 4294967295.
    value = magnitude > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                   : static_cast<std::uint32_t>(magnitude);
    return NumberParse::Ok;
}

namespace {

template <class Number, class Parser>
void ExchangeNumber(CDataExchange* pDX, int controlId, Number& value, Parser parse)
{
    if (pDX->Failed())
        return;
    pDX->m_idLastControl = controlId;
    QLineEdit* edit = EditOf(pDX, controlId);
    // An id that is missing or is not a line edit is skipped without failing the exchange.
    if (!edit)
        return;
    if (!pDX->m_bSaveAndValidate) {
        edit->setText(QString::number(value));
        return;
    }
    // Parsed into a local, so a refused entry leaves the held value untouched. An empty field gets
    // the same message as a malformed one.
    Number parsed{};
    if (parse(edit->text(), parsed) != NumberParse::Ok) {
        pDX->Fail(kNotANumber);
        return;
    }
    value = parsed;
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int controlId, std::int32_t& value)
{
    ExchangeNumber(pDX, controlId, value, ParseSigned);
}

void DDX_Text(CDataExchange* pDX, int controlId, std::uint32_t& value)
{
    ExchangeNumber(pDX, controlId, value, ParseUnsigned);
}

void DDX_Text(CDataExchange* pDX, int controlId, std::string& value)
{
    if (pDX->Failed())
        return;
    pDX->m_idLastControl = controlId;
    QLineEdit* edit = EditOf(pDX, controlId);
    if (!edit)
        return;
    // The edit itself is passed along because the conversion depends on the field's own code page.
    if (pDX->m_bSaveAndValidate)
        value = FromDialogText(*edit, edit->text());
    else
        edit->setText(ToDialogText(*edit, value));
}

void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars)
{
    if (pDX->Failed())
        return;
    QLineEdit* edit = EditOf(pDX, pDX->m_idLastControl);
    if (!pDX->m_bSaveAndValidate) {
        // On giving back, the limit goes onto the field itself, so longer input is stopped at
        // typing.
        if (edit)
            edit->setMaxLength(maxChars);
        return;
    }
    // Counts bytes, one for each 8-bit character; a value of exactly maxChars passes.
    if (static_cast<int>(value.size()) > maxChars)
        pDX->Fail(QStringLiteral("Enter no more than %1 characters.").arg(maxChars));
}
