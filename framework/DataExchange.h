#pragma once
// Moving values between a dialog's controls and its member variables.
//
// Giving back (UpdateData(false)) writes each value into its control. Taking
// in (UpdateData(true)) reads the controls in the order DoDataExchange lists
// them; the first bad entry is reported to the user and ends the take-in
// there: the fields before it are taken in, it and the later ones keep their
// held values.

#include <cstdint>
#include <string>

#include <QString>

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CDialog* const m_pDlgWnd;
    const bool m_bSaveAndValidate;

    // True once an entry was refused; every later exchange is skipped.
    bool Failed() const { return m_failed; }
    // Reports a bad entry and ends the take-in. The focus stays where the
    // user put it; the field's text is replaced when the held values go back.
    void Fail(const QString& message);

    int m_idLastControl = 0;  // the control of the latest DDX_, which a DDV_ checks

private:
    bool m_failed = false;
};

// Numbers: decimal text. A number too large for its kind is taken in as the
// largest value of that kind (never wrapped); an empty field is a bad entry.
void DDX_Text(CDataExchange* pDX, int controlId, std::int32_t& value);
void DDX_Text(CDataExchange* pDX, int controlId, std::uint32_t& value);
// Text: 8-bit characters, one per byte (Latin-1).
void DDX_Text(CDataExchange* pDX, int controlId, std::string& value);
// Limits the control's input to `maxChars`; on taking in, a longer value is a bad entry.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars);

// The parsing rule of the number exchange, exposed for tests and tools.
enum class NumberParse { Ok, Empty, NotANumber };
NumberParse ParseSigned(const QString& text, std::int32_t& value);
NumberParse ParseUnsigned(const QString& text, std::uint32_t& value);
