/*
 * Checks template expansion by running short templates through a producer and comparing the
 * result, the plain-text runs and the error messages. The fixture passes tags to a replaceable
 * handler or, when none is set, prints their names and parameters, so the parsing shows in the
 * result. One table of templates serves two tests: one for the exact expansion, one for the rule
 * that empty replacements leave just the reported plain text. Further tests cover the line
 * counter, delayed tags, nesting, the choice of content source and component streaming.
 */
#include "velmora/components/HalvoPageProducer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "tests/support/TestSupport.h"

namespace velmora {
namespace {

// Shows each tag as [name|param|param...], so the parameter lines are visible in the result.
std::string Show(const std::string& name, vcl::TStrings* params)
{
    std::string s = "[" + name;
    for (int i = 0; i < params->Count(); ++i)
        s += "|" + params->Get(i);
    return s + "]";
}

class PageProducerTest : public ::testing::Test {
protected:
    PageProducerTest()
    {
        // Looks the handler up at each call, so a test can swap it, or set it back to null for the
        // default display, without touching the event.
        producer.OnHTMLTag = [this](vcl::TObject*, TTag tag, const std::string& name, vcl::TStrings* params,
                                    std::string& replace) {
            EXPECT_EQ(tag, tgCustom);
            EXPECT_TRUE(replace.empty());
            replace = handler ? handler(name, params) : Show(name, params);
        };
        producer.OnOrphanTextFound = [this](vcl::TObject*, const std::string& text) { orphans.push_back(text); };
    }
    std::string Expand(const std::string& text)
    {
        // Cleared first, so the list holds only the runs of the latest expansion, even when that
        // one throws.
        orphans.clear();
        return producer.ParseStringForTags(text.c_str());
    }
    // A template that raises nothing gives a marker text, so a missing error appears as an
    // ordinary mismatch with the expected message.
    std::string ErrorOf(const std::string& text)
    {
        try {
            Expand(text);
        } catch (const vcl::Exception& e) {
            return e.Message();
        }
        return "<no error>";
    }

    THalvoPageProducer producer{nullptr};
    std::function<std::string(const std::string&, vcl::TStrings*)> handler;
    std::vector<std::string> orphans;
};

struct ExpansionCase {
    const char* text;
    const char* result;
    // When false, a tag written as "<--#x ...>" is passed through unchanged as plain text.
    bool convertDelayed = false;
};

// A repeated parameter name, matched without regard to case, takes over the earlier one's place:
// a=1 b=2 A=3 gives A=3, then b=2. A caret escape is decoded in a value, so ^n^T^^^r becomes line
// feed, tab, caret and carriage return. An unquoted value ends at a blank, a quoted one at its
// closing quote, with "" standing for one quote. A nested tag stays in the value as raw text. A
// comment that is not closed makes the rest plain text, while a tag cut off before its first
// parameter disappears.
const ExpansionCase kExpansions[] = {
    {"", ""},
    {"plain <b>text</b> only", "plain <b>text</b> only"},
    {"a<#x>b", "a[x]b"},
    {"<#x><#y>", "[x][y]"},
    {"<#>", "[]"},
    {"<# >", "[]"},
    {"<#  x\t>", "[x]"},
    {"<#a-b>", "[a-b]"},
    {"<#t a=1 b=\"x y\" c=>", "[t|a=1|b=x y|c=]"},
    {"<#t a= 1>", "[t|a=1]"},
    {"<#t a= b=1>", "[t|a=b=1]"},
    {"<#t a=\"x\"\"y\">", "[t|a=x\"y]"},
    {"<#t a=\"\">", "[t|a=]"},
    {"<#t a=\"\"\"\">", "[t|a=\"]"},
    {"<#t A=1 a=2>", "[t|a=2]"},
    {"<#t a=1 b=2 A=3>", "[t|A=3|b=2]"},
    {"<#t a=\"x\"b=2>", "[t|a=x|b=2]"},
    {"<#t a=1  >", "[t|a=1]"},
    {"<#t a=1\r\n>", "[t|a=1]"},
    {"<#t a=\"x\" >", "[t|a=x]"},
    {"<#t a=\"x > y\">", "[t|a=x > y]"},
    {"<#t a=\"<#u v=\"w\">\">", "[t|a=<#u v=\"w\">]"},
    {"<#t a=<#u>>", "[t|a=<#u>]"},
    {"<#t a=<-#u b=\">\">>", "[t|a=<-#u b=\">\">]"},
    {"<#t a=^n^T^^^r>", "[t|a=\n\t^\r]"},
    {"<#t\r\n  a=1\r\n  b=2>", "[t|a=1|b=2]"},
    {"<!-- <#x> -->after<#y>", "<!-- <#x> -->after[y]"},
    {"<!-- a --->b<#x>", "<!-- a --->b[x]"},
    {"<!-- a ----->b<#x>", "<!-- a ----->b[x]"},
    {"<!-- never ends <#x>", "<!-- never ends <#x>"},
    {"<!<#x>", "<![x]"},
    {"<-<#x>", "<-[x]"},
    {"<--<#x>", "<--[x]"},
    {"<x<#y>", "<x[y]"},
    {"a < b <#y>", "a < b [y]"},
    {"<--#x a=\"<y>\">", "<--#x a=\"<y>\">"},
    {"<--#x a=\"<y>\">!", "[x|a=<y>]!", true},
    {"<--#x a=<#z>>.", "<--#x a=<#z>>."},
    {"a<#name", "a"},
    {"a<#name ", "a"},
};

TEST_F(PageProducerTest, ExpandsTagsParametersCommentsAndDelayedTags)
{
    for (const auto& c : kExpansions) {
        producer.SetConvertDelayedTags(c.convertDelayed);
        EXPECT_EQ(Expand(c.text), c.result) << c.text;
        // After a successful expansion the counter is back at 0; it keeps a line number only after
        // an error.
        EXPECT_EQ(producer.CurrentLine(), 0) << c.text;
    }
}

TEST_F(PageProducerTest, AHandlerReturningNothingLeavesExactlyThePlainText)
{
    handler = [](const std::string&, vcl::TStrings*) { return std::string(); };
    for (const auto& c : kExpansions) {
        producer.SetConvertDelayedTags(c.convertDelayed);
        const std::string result = Expand(c.text);
        std::string plain;
        for (const auto& o : orphans)
            plain += o;
        // With all replacements empty, the result must equal the reported runs joined in order.
        // Delayed tags left unconverted and whole comments therefore have to be reported as plain
        // text too.
        EXPECT_EQ(result, plain) << c.text;
    }
}

TEST_F(PageProducerTest, ReportsPlainTextRunsAroundTags)
{
    struct Case {
        const char* text;
        std::vector<std::string> orphans;
    };
    // Runs surround the tags, so two tags give three runs, empty ones included: "a<#x><#y>b" gives
    // "a", "" and "b". A text without tags gives one run, or none when it is empty. A tag inside a
    // comment does not split the run.
    const Case cases[] = {
        {"", {}},           {"just text", {"just text"}},         {"a<#x><#y>b", {"a", "", "b"}},
        {"<#x>", {"", ""}}, {"a<!--<#x>-->b", {"a<!--<#x>-->b"}},
    };
    for (const auto& c : cases) {
        Expand(c.text);
        EXPECT_EQ(orphans, c.orphans) << c.text;
    }
    // Without a handler tags expand to nothing, parameters included.
    producer.OnHTMLTag = nullptr;
    EXPECT_EQ(Expand("a<#x p=1>b<#y>"), "ab");
}

TEST_F(PageProducerTest, RaisesEachParserErrorWithTheLineReached)
{
    struct Case {
        const char* text;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"1\n2\n<#a-b x=1>", "Tag parser: Tag Function Name 'a-b' is not a valid identifier!", 3},
        {"<#t a>", "Tag parser: Unexpected End of Tag (expecting '=' following param name 'a')!", 1},
        {"<#t a b=1>", "Tag parser: Expecting '=' following param name 'a'!", 1},
        {"<#t\na >", "Tag parser: Expecting '=' following param name 'a'!", 2},
        {"<#t \"a\">", "Tag parser: Expecting parameter name but encountered a double quote '\"'!", 1},
        {"<#t a=b\"c\">", "Tag parser: Values with '\"' must be enclosed with double quotes (e.g. Text=\"ab\"\"cd\")!",
         1},
        {"\n<#t 1a=2>", "Tag parser: Parameter Name '1a' is not a valid Identifier!", 2},
        {"<#t =2>", "Tag parser: Parameter Name '' is not a valid Identifier!", 1},
        {"<#t a<=1>", "Tag parser: A recursive tag must be located in a param value!", 1},
        {"<#t a^=1>", "Tag parser: Escape character '^' must be located in a param value!", 1},
        {"<#t a=^", "Tag parser: Unexpected End of Tag - escape character '^' expecting a literal character to follow!",
         1},
        {"<#t a=^x>", "Tag parser: Invalid escape sequence '^x'!", 1},
        {"<#t a=\"x\ny", "Tag parser: Unexpected End of Tag - 1 more End Tag Marker(s) '>' is/are expected!", 2},
        {"<#t a=<#u\n\n", "Tag parser: Unexpected End of Tag - 2 more End Tag Marker(s) '>' is/are expected!", 3},
        {"<#t a=1  ", "Tag parser: Unexpected End of Tag - 1 more End Tag Marker(s) '>' is/are expected!", 1},
        {"\n<--#x a=\"<#y>", "Tag parser: Unexpected End of Tag - 1 more End Tag Marker(s) '>' is/are expected!", 2},
        {"<--#x a=<#y", "Tag parser: Unexpected End of Tag - 2 more End Tag Marker(s) '>' is/are expected!", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
        // Read after the failed expansion, which leaves its line number in place for the caller.
        EXPECT_EQ(producer.CurrentLine(), c.line) << c.text;
    }
}

TEST_F(PageProducerTest, DelayedTagIsMarkedWhileItsHandlerRuns)
{
    producer.SetConvertDelayedTags(true);
    std::vector<bool> marks;
    handler = [&](const std::string& name, vcl::TStrings*) {
        // Sampled inside the handler, since the mark holds only while a delayed tag is being
        // handled and is false again for the ordinary tag after it.
        marks.push_back(producer.InDelayedTag());
        return name;
    };
    EXPECT_EQ(Expand("<--#d><#t>"), "dt");
    EXPECT_EQ(marks, (std::vector<bool>{true, false}));
    EXPECT_FALSE(producer.InDelayedTag());
}

TEST_F(PageProducerTest, NestedExpansionKeepsTheOuterLineCount)
{
    // Expands the parameter with the same producer while the outer expansion is still running, so
    // both use one object's parser state.
    handler = [&](const std::string& name, vcl::TStrings* params) -> std::string {
        if (name != "inner")
            return name;
        const std::string value = params->Values("t");
        return producer.ParseStringForTags(value.c_str());
    };
    // The outer parse turns ^n into a line feed, so the inner template is two tags on two lines.
    EXPECT_EQ(Expand("<#inner t=\"<#a>^n<#b>\">"), "a\nb");
    EXPECT_EQ(ErrorOf("1\n<#inner t=\"x^ny^n\">\n<#bad-x y=1>"),
              "Tag parser: Tag Function Name 'bad-x' is not a valid identifier!");
    EXPECT_EQ(producer.CurrentLine(), 3);
}

TEST_F(PageProducerTest, EndlessNestingIsStopped)
{
    // The replacement contains the same tag again, so only the depth limit ends the recursion.
    handler = [&](const std::string&, vcl::TStrings*) { return producer.ParseStringForTags("<#again>"); };
    EXPECT_EQ(ErrorOf("<#again>"), "Tag parser: Templates nest more than 32 levels deep!");
    handler = nullptr;
    // The depth has to be unwound when the error passes through, or this later expansion would be
    // refused as well.
    EXPECT_EQ(Expand("ok<#x>"), "ok[x]");
}

TEST_F(PageProducerTest, ContentPrefersTheDocumentThenTheFile)
{
    nvtest::TTempDir dir;
    const std::string file = dir.File("page.html");
    // The length of 10 keeps the NUL and the tag after it in the file; expansion stops at the NUL,
    // so the second tag does not show up.
    nvtest::WriteFile(file, std::string("a<#x>\0<#y>", 10));
    EXPECT_EQ(producer.Content(), "");
    producer.SetHTMLFile(file);
    EXPECT_EQ(producer.Content(), "a[x]");
    producer.SetHTMLDoc("doc<#d>");
    // Document and file name exclude each other: setting one clears the other, here and again in
    // the opposite direction below.
    EXPECT_EQ(producer.HTMLFile(), "");
    // Replaces the document while it is being expanded. The running expansion still finishes with
    // the old text, and afterwards the property holds the original template again.
    handler = [&](const std::string&, vcl::TStrings*) {
        producer.SetHTMLDoc("changed");
        return std::string("!");
    };
    EXPECT_EQ(producer.Content(), "doc!");
    EXPECT_EQ(producer.HTMLDoc(), "doc<#d>");
    producer.SetHTMLFile(dir.File("missing.html"));
    EXPECT_EQ(producer.HTMLDoc(), "");
    // Setting the name of a missing file is accepted; the error comes only when the content is
    // requested.
    EXPECT_THROW(producer.Content(), vcl::EFOpenError);
}

TEST(PageProducer, CountsLineFeedsInARange)
{
    THalvoPageProducer producer(nullptr);
    // Both ends of the range count: the line feeds sit at indexes 1 and 2, and the range 0 to 2
    // finds both. A range whose end lies before its start gives 0.
    EXPECT_EQ(producer.GetLineCount("a\n\nb", 0, 2), 2);
    EXPECT_EQ(producer.GetLineCount("a\n\nb", 2, 1), 0);
}

TEST(PageProducer, IdentifiersAreAsciiLettersDigitsAndUnderscores)
{
    for (const char* good : {"a", "_", "Tag_1", "Z9"})
        EXPECT_TRUE(IsTagIdentifier(good)) << good;
    // The last entry has letters outside ASCII at both ends, which a locale-dependent letter test
    // could accept.
    for (const char* bad : {"", "1a", "a-b", "a b", "\xe9t\xe9"})
        EXPECT_FALSE(IsTagIdentifier(bad)) << bad;
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

TEST(PageProducer, RegistersOnTheHalvoPageAndStreamsItsProperties)
{
    // Registration has to come first: the class is looked up by name here, and the stream is later
    // read without an existing instance, so the reader must create the object from its class name.
    RegisterHalvoPageProducer();
    const vcl::TClassInfo* info = vcl::FindClass("THalvoPageProducer");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(vcl::ComponentPalettePage(*info), "Halvo");

    THalvoPageProducer a(nullptr);
    a.SetHTMLDoc("<#x>");
    a.SetConvertDelayedTags(true);
    vcl::TMemoryStream s;
    s.WriteComponent(&a);
    s.SetPosition(0);
    // The reader returns a new component without an owner, so the pointer here has to delete it.
    std::unique_ptr<vcl::TComponent> b(s.ReadComponent(nullptr));
    auto* producer = dynamic_cast<THalvoPageProducer*>(b.get());
    ASSERT_NE(producer, nullptr);
    EXPECT_EQ(producer->HTMLDoc(), "<#x>");
    EXPECT_TRUE(producer->ConvertDelayedTags());
}

} // namespace
} // namespace velmora
