// The real font dialog on the offscreen platform, answered with typed keys: it opens on the font
// it is given and offers the font's script, which sets the character set.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <optional>
#include <string>

#include "platform/vcl/FontColorDialogs.h"
#include "platform/vcl/tests/VclTestSupport.h"
#include "platform/vcl/tests/support/Input.h"

using namespace vcl;

namespace {

struct FontCase {
    const char* Name;
    // The name asked for, which need not be installed; the dialog shows the family drawn in its
    // place.
    std::string Family;
    TFontCharset Charset;
    std::string ScriptKeys; // typed into the script box
    bool Confirm;
    // What the script box shows when the dialog opens, before ScriptKeys are typed: charset 204
    // opens on "Cyrillic" even in the case that then types "w" and ends at 0.
    std::string ShownScript;
    TFontCharset Result;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.Name;
}

class FontDialogTest : public ::testing::TestWithParam<FontCase> {
protected:
    void SetUp() override { vcltest::EnsureApplication(); }
};

// The family a name is drawn with on this system.
std::string DrawnFamily(const std::string& name)
{
    // QFontInfo reports the font Qt really matched, so the expected family follows the fonts
    // installed on the machine running the test.
    return QFontInfo(QFont(QString::fromStdString(name))).family().toStdString();
}

TEST_P(FontDialogTest, OpensOnTheGivenFontAndTakesOnlyWhatTheUserChanged)
{
    const FontCase& c = GetParam();
    TFontDialog dialog(nullptr);
    dialog.Font()->SetName(c.Family);
    dialog.Font()->SetSize(14);
    dialog.Font()->SetStyle(1u << fsBold);
    dialog.Font()->SetCharset(c.Charset);
    std::optional<vcltest::FontDialogView> seen;
    // Armed before Execute, which does not return until the dialog has been answered.
    vcltest::AnswerNextFontDialog(c.ScriptKeys, c.Confirm, [&](const vcltest::FontDialogView& v) { seen = v; });
    EXPECT_EQ(dialog.Execute(), c.Confirm);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Family, DrawnFamily(c.Family));
    EXPECT_EQ(seen->Style, "Bold");
    EXPECT_EQ(seen->PointSize, 14);
    EXPECT_EQ(seen->Script, c.ShownScript);
    const TFont& f = *dialog.Font();
    EXPECT_EQ(f.Name(), c.Family);
    EXPECT_EQ(f.Size(), 14);
    EXPECT_EQ(f.Style(), 1u << fsBold);
    EXPECT_EQ(f.Charset(), c.Result);
}

// Typing "w" turns 204 into 0 because the script changes, but leaves 1 alone because charset 1
// already shows as Western.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontDialogTest,
    ::testing::Values(FontCase{"UntouchedKeepsEverything", "DejaVu Sans", 204, "", true, "Cyrillic", 204},
                      FontCase{"AnAbsentFamilyShowsItsStandInAndKeepsItsName", "MS Sans Serif", 204, "", true,
                               "Cyrillic", 204},
                      FontCase{"WesternSetsCharsetZero", "DejaVu Sans", 204, "w", true, "Cyrillic", 0},
                      FontCase{"CyrillicSets204", "DejaVu Sans Mono", 0, "c", true, "Western", 204},
                      FontCase{"AnotherWesternCharsetStaysAsItIs", "DejaVu Sans", 1, "w", true, "Western", 1},
                      FontCase{"CancelChangesNothing", "DejaVu Sans", 204, "w", false, "Cyrillic", 204}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
