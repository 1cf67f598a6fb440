/*
 * Passes 8-bit text to and from Qt's clipboard, converting through the caller's code page; without
 * a QGuiApplication instance, reading gives an empty string and writing does nothing.
 */
#include "platform/vcl/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/vcl/QtBridge.h"

namespace vcl {

std::string TClipboard::AsText(unsigned codePage) const
{
    if (!QGuiApplication::instance())
        return {};
    return FromQ(QGuiApplication::clipboard()->text(), codePage);
}

void TClipboard::SetAsText(const std::string& text, unsigned codePage)
{
    if (QGuiApplication::instance())
        QGuiApplication::clipboard()->setText(ToQ(text, codePage));
}

TClipboard* Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}

} // namespace vcl
