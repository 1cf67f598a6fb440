/*
 * Puts byte strings on the clipboard under a code page, then checks them as Unicode through Qt and
 * as the original bytes through AsText.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "platform/vcl/Clipboard.h"
#include "platform/vcl/Forms.h"

using namespace vcl;

TEST(ClipboardTest, TextCrossesThroughTheGivenCodePage)
{
    Application->Initialize();
    struct Case {
        std::string bytes;
        unsigned codePage;
        const char* utf8;
    } cases[] = {
        {"QQ1ABC", win::CP_1252, "QQ1ABC"},
        {"\xC8\xE2\xE0\xED", win::CP_1251, "Иван"},
        {"Gr\xFC\xDF", win::CP_1252, "Grüß"},
    };
    for (const auto& c : cases) {
        Clipboard()->SetAsText(c.bytes, c.codePage);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.utf8);
        EXPECT_EQ(Clipboard()->AsText(c.codePage), c.bytes);
    }
    // Windows-1252 has no Cyrillic letters, so each of the four comes back as one question mark.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("Иван"));
    EXPECT_EQ(Clipboard()->AsText(win::CP_1252), "????") << "characters the page lacks";
}
