#pragma once
// How the editor says that an edit cannot be made: the core's sentence
// (game/Edits.h), the same words the command line prints.

#include <string>

#include <QString>

inline QString EditRefusalText(const std::string& refused)
{
    return QStringLiteral("Nothing was written: %1.").arg(QString::fromStdString(refused));
}
