#pragma once
// For the layer's own files only: the conversions between the programs' 8-bit strings and Qt.
#include <QFile>
#include <QString>
#include <string>

#include "platform/vcl/Controls.h"
#include "platform/win/CodePage.h"

namespace vcl {

inline QString ToQ(const std::string& s, unsigned codePage = win::CP_1252)
{
    return QString::fromStdString(win::ToUtf8(s, codePage));
}

inline std::string FromQ(const QString& s, unsigned codePage = win::CP_1252)
{
    return win::FromUtf8(s.toStdString(), codePage);
}

// File names are the file system's bytes, whatever code page the programs' texts use.
inline QString FileNameToQ(const std::string& name)
{
    return QFile::decodeName(name.c_str());
}
inline std::string FileNameFromQ(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}

// The shift state of a Qt event's modifiers and buttons.
TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton);

} // namespace vcl
