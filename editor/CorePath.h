#pragma once
// A path as the core takes it: the bytes the file system names it by on
// Linux, UTF-8 on Windows (where the core opens files by their wide names).
// Qt's local 8-bit form would be the ANSI code page there, and lose "ネス".

#include <string>

#include <QFile>
#include <QString>

inline std::string CorePath(const QString& path)
{
#ifdef _WIN32
    return path.toUtf8().toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

inline QString FromCorePath(const std::string& path)
{
#ifdef _WIN32
    return QString::fromStdString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}
