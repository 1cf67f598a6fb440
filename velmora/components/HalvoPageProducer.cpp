#include "velmora/components/HalvoPageProducer.h"

#include <cstring>

#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace velmora {

using vcl::Exception;

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

[[noreturn]] void ParserError(const std::string& text)
{
    throw Exception("Tag parser: " + text);
}

// The depth is -1 with no inner tag open, which gives 1 missing '>'; with one inner tag open it is
// 0, which gives 2, one for the inner tag and one for the outer.
[[noreturn]] void MissingEndMarker(int depth)
{
    ParserError("Unexpected End of Tag - " + std::to_string(depth + 2) +
                " more End Tag Marker(s) '>' is/are expected!");
}

// Follows tags nested in a parameter value: "<#", "<-#" or "<--#" opens a level, and the level's
// first '>' outside its own quotes closes it. One quote flag per open level.
class TNesting {
public:
    // The stack belongs to the producer and is reused, so whatever a scan that ended in an error
    // left behind is cleared first.
    explicit TNesting(std::vector<bool>& quoteStack) : FStack(quoteStack) { FStack.clear(); }
    bool Open() const { return !FStack.empty(); }
    int Depth() const { return static_cast<int>(FStack.size()) - 1; }
    void ToggleQuote() { FStack.back() = !FStack.back(); }
    // Takes one character that the caller passes on (not a consumed blank, quote or escape).
    void Feed(char c)
    {
        // A '<' stays pending over at most two dashes: "<--#" pushes a level at '#', while the
        // third dash of "<---#" drops the pending state and the '#' opens nothing.
        bool keepsPending = false;
        if (c == '<') {
            FDashes = 0;
            keepsPending = true;
        } else if (c == '-' && FPendingLt && FDashes < 2) {
            ++FDashes;
            keepsPending = true;
        } else if (c == '#' && FPendingLt) {
            FStack.push_back(false);
        } else if (c == '>' && Open() && !FStack.back()) {
            FStack.pop_back();
        }
        FPendingLt = keepsPending;
        if (!keepsPending)
            FDashes = 0;
    }

private:
    std::vector<bool>& FStack;
    bool FPendingLt = false;
    int FDashes = 0;
};

// The nesting count, and the line counter of an enclosing expansion, survive a nested one.
class NestingScope {
public:
    NestingScope(int& nesting, int& line) : FNesting(nesting), FLine(line), FSavedLine(line)
    {
        if (FNesting >= THalvoPageProducer::MaxNesting)
            ParserError("Templates nest more than " + std::to_string(THalvoPageProducer::MaxNesting) + " levels deep!");
        ++FNesting;
    }
    ~NestingScope()
    {
        if (--FNesting > 0)
            FLine = FSavedLine;
    }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

private:
    int& FNesting;
    int& FLine;
    int FSavedLine;
};

} // namespace

bool IsTagIdentifier(const std::string& S)
{
    if (S.empty() || !(IsAsciiLetter(S[0]) || S[0] == '_'))
        return false;
    for (char c : S)
        if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

const vcl::TClassInfo& THalvoPageProducer::StaticClassInfo()
{
    using P = THalvoPageProducer;
    static const vcl::TClassInfo info =
        vcl::TClassInfoBuilder<P>("THalvoPageProducer", &vcl::TComponent::StaticClassInfo())
            .String("HTMLDoc", &P::HTMLDoc, &P::SetHTMLDoc)
            .Stored([](const P& p) { return !p.HTMLDoc().empty(); })
            .String("HTMLFile", &P::HTMLFile, &P::SetHTMLFile)
            .Stored([](const P& p) { return !p.HTMLFile().empty(); })
            .Method("OnHTMLTag", &P::OnHTMLTag)
            .Method("OnOrphanTextFound", &P::OnOrphanTextFound)
            .Boolean("ConvertDelayedTags", &P::ConvertDelayedTags, &P::SetConvertDelayedTags)
            .Stored([](const P& p) { return p.ConvertDelayedTags(); })
            .Creatable()
            .Build();
    return info;
}

THalvoPageProducer::THalvoPageProducer(vcl::TComponent* Owner) : vcl::TComponent(Owner) {}

THalvoPageProducer::~THalvoPageProducer() = default;

void THalvoPageProducer::SetHTMLDoc(const std::string& Value)
{
    FHTMLFile.clear();
    FHTMLDoc = Value;
}

void THalvoPageProducer::SetHTMLFile(const std::string& Value)
{
    FHTMLDoc.clear();
    FHTMLFile = Value;
}

std::string THalvoPageProducer::Content()
{
    if (!FHTMLDoc.empty()) {
        // Our own copy: a handler that changes HTMLDoc changes neither this expansion nor,
        // afterwards, HTMLDoc.
        const std::string doc = FHTMLDoc;
        std::string result = ParseStringForTags(doc.c_str());
        FHTMLDoc = doc;
        return result;
    }
    if (!FHTMLFile.empty()) {
        vcl::TMemoryStream stream;
        stream.LoadFromFile(FHTMLFile);
        // The parser needs a terminator, so a zero is appended; Memory() is read afterwards
        // because growing the stream may move the block. A zero byte inside the file ends the
        // template there.
        stream.Seek(0, vcl::soEnd);
        const char zero = 0;
        stream.WriteBuffer(&zero, 1);
        return ParseStringForTags(reinterpret_cast<const char*>(stream.Memory()));
    }
    return "";
}

// Without a handler the result is empty and the tag vanishes from the output. ReadTag passes the
// producer's own FParams, which an inner expansion clears and refills, so a handler must take its
// values out before it expands another text.
std::string THalvoPageProducer::HandleTag(const std::string& TagName, vcl::THashedStringList& Params)
{
    std::string replaceText;
    if (OnHTMLTag) {
        const std::string name = TagName;
        OnHTMLTag(this, tgCustom, name, &Params, replaceText);
    }
    return replaceText;
}

void THalvoPageProducer::Orphan(const std::string& Text)
{
    if (OnOrphanTextFound)
        OnOrphanTextFound(this, Text);
}

// Counts line feeds alone, so CR LF is one line. Code that steps over a character by changing Pos
// directly has already ruled out a line feed.
void THalvoPageProducer::Consume(const char* Text, int& Pos)
{
    if (Text[Pos] == '\n')
        ++FCurrentLine;
    ++Pos;
}

int THalvoPageProducer::GetLineCount(const char* Text, int First, int Last) const
{
    int n = 0;
    for (int i = First; i <= Last; ++i)
        if (Text[i] == '\n')
            ++n;
    return n;
}

std::string THalvoPageProducer::ParseStringForTags(const char* Text)
{
    if (!Text || !*Text)
        return "";
    NestingScope scope(FNesting, FCurrentLine);
    FCurrentLine = 1;
    std::string result;
    // Start of the text not yet copied. Comments and delayed tags left alone do not move it, so
    // they go out unchanged with the plain text around them.
    int mark = 0;
    int pos = 0;
    for (;;) {
        while (Text[pos] && Text[pos] != '<')
            Consume(Text, pos);
        if (!Text[pos])
            break;
        ++pos;
        // A character that does not continue an opener is scanned again, so "<!<#x>" holds a tag.
        int opener = 0;
        if (Text[pos] == '#') {
            ++pos;
            opener = 2;
        } else if (Text[pos] == '-') {
            ++pos;
            if (Text[pos] != '-')
                continue;
            ++pos;
            if (Text[pos] != '#')
                continue;
            ++pos;
            // Kept for a later pass: the whole delayed tag is stepped over, so that tags in its
            // parameters are not expanded now.
            if (!FConvertDelayedTags) {
                ForwardToDelayedTagTerminator(Text, pos);
                continue;
            }
            FInDelayedTag = true;
            opener = 4;
        } else if (Text[pos] == '!') {
            ++pos;
            if (Text[pos] != '-')
                continue;
            ++pos;
            if (Text[pos] != '-')
                continue;
            ++pos;
            SkipComment(Text, pos);
            continue;
        } else {
            continue;
        }
        // opener is the length of the "<#" or "<--#" just passed. For "ab<#x>c" pos is 4 and
        // opener 2, so plain is "ab"; ReadTag then leaves pos at 6 and the tail is "c".
        const std::string plain(Text + mark, static_cast<std::size_t>(pos - opener - mark));
        result += plain;
        Orphan(plain);
        const bool handled = ReadTag(Text, pos, result);
        mark = pos;
        if (!handled)
            break;
    }
    const std::string tail(Text + mark);
    result += tail;
    Orphan(tail);
    if (FNesting == 1)
        FCurrentLine = 0;
    return result;
}

// Starts behind "<!--". The three tests stop at the first mismatch, so none looks past the
// terminator; an unclosed comment runs to the end of the text.
void THalvoPageProducer::SkipComment(const char* Text, int& Pos)
{
    // Ends at the first "-->", however many dashes lead up to it.
    while (Text[Pos]) {
        if (Text[Pos] == '-' && Text[Pos + 1] == '-' && Text[Pos + 2] == '>') {
            Pos += 3;
            return;
        }
        Consume(Text, Pos);
    }
}

bool THalvoPageProducer::ReadTag(const char* Text, int& Pos, std::string& Result)
{
    FParams.Clear();
    std::string name;
    while (IsBlank(Text[Pos]))
        Consume(Text, Pos);
    bool nameEnded = false;
    for (;;) {
        const char c = Text[Pos];
        if (!c)
            return false;
        if (c == '>') {
            ++Pos;
            Result += HandleTag(name, FParams);
            FInDelayedTag = false;
            return true;
        }
        if (IsBlank(c)) {
            Consume(Text, Pos);
            nameEnded = true;
        } else if (!nameEnded) {
            name += c;
            ++Pos;
            continue;
        }
        if (!IsTagIdentifier(name))
            ParserError("Tag Function Name '" + name + "' is not a valid identifier!");
        // A false from GetParam is not the end of the tag: Pos stands before '>' or behind an
        // empty quoted value, and the outer loop looks at the next character to tell which.
        while (Text[Pos] && Text[Pos] != '>')
            if (!GetParam(Text, Pos, true))
                break;
    }
}

bool THalvoPageProducer::GetParam(const char* Text, int& Pos, bool Store)
{
    std::string name, value;
    bool inName = true;
    bool expectEquals = false;
    bool skippingBlanks = true;
    bool quotedValue = false;
    bool inQuotes = false;
    bool appendNextQuote = true;
    TNesting nesting(FQuoteStack);

    const auto storeValue = [&] {
        if (Store)
            FParams.SetValue(name, value);
    };
    const auto appendEmpty = [&] {
        if (Store)
            FParams.Add(name + "=");
    };

    while (IsBlank(Text[Pos]))
        Consume(Text, Pos);
    // Blanks (a line break too) before the '>' that ends the tag are no parameter.
    if (Text[Pos] == '>')
        return false;

    while (const char c = Text[Pos]) {
        if (inName && expectEquals && !(IsBlank(c) || c == '='))
            ParserError("Expecting '=' following param name '" + name + "'!");
        if (!inName && skippingBlanks && !IsBlank(c))
            skippingBlanks = false;

        switch (c) {
        case '"':
            if (inName)
                ParserError("Expecting parameter name but encountered a double quote '\"'!");
            if (nesting.Open()) {
                nesting.ToggleQuote();
                break;
            }
            inQuotes = !inQuotes;
            if (!inQuotes && Text[Pos + 1] != '"') {
                ++Pos;
                if (!value.empty() && !quotedValue)
                    ParserError("Values with '\"' must be enclosed with double quotes (e.g. Text=\"ab\"\"cd\")!");
                if (!value.empty()) {
                    storeValue();
                    return true;
                }
                appendEmpty();
                return false;
            }
            break;
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            if (inQuotes || nesting.Open())
                break;
            Consume(Text, Pos);
            if (inName) {
                expectEquals = true;
            } else if (!skippingBlanks) {
                storeValue();
                return true;
            }
            continue;
        case '=':
            if (inQuotes || nesting.Open() || !inName)
                break;
            if (!IsTagIdentifier(name))
                ParserError("Parameter Name '" + name + "' is not a valid Identifier!");
            ++Pos;
            inName = false;
            expectEquals = false;
            continue;
        case '<':
            if (inName)
                ParserError("A recursive tag must be located in a param value!");
            break;
        case '>':
            if (nesting.Open() || inQuotes)
                break;
            if (inName && !name.empty())
                ParserError("Unexpected End of Tag (expecting '=' following param name '" + name + "')!");
            if (!value.empty())
                storeValue();
            else
                appendEmpty();
            return true;
        case '^': {
            if (inName)
                ParserError("Escape character '^' must be located in a param value!");
            const char e = Text[Pos + 1];
            if (!e)
                ParserError("Unexpected End of Tag - escape character '^' expecting a literal character to follow!");
            switch (e) {
            case 'n':
            case 'N': value += '\n'; break;
            case 'r':
            case 'R': value += '\r'; break;
            case 't':
            case 'T': value += '\t'; break;
            case '^': value += '^'; break;
            default: ParserError(std::string("Invalid escape sequence '^") + e + "'!");
            }
            Pos += 2;
            continue;
        }
        default: break;
        }
        if (inName) {
            name += c;
        } else if (value.empty() && !quotedValue) {
            if (c == '"')
                quotedValue = true;
            else
                value += c;
        } else if (c == '"' && !nesting.Open()) {
            // Of a doubled quote mark, the first is kept.
            if (appendNextQuote)
                value += c;
            appendNextQuote = !appendNextQuote;
        } else {
            value += c;
        }
        nesting.Feed(c);
        Consume(Text, Pos);
    }
    MissingEndMarker(nesting.Depth());
}

// Applies the same quote and nesting rules as GetParam but stores nothing and knows no escapes. In
// <--#A x=<#B>> the first '>' closes the inner level and the second ends the delayed tag. A
// doubled quote flips the flag twice and so changes nothing.
void THalvoPageProducer::ForwardToDelayedTagTerminator(const char* Text, int& Pos)
{
    TNesting nesting(FQuoteStack);
    bool inQuotes = false;
    while (const char c = Text[Pos]) {
        if (c == '"') {
            if (nesting.Open())
                nesting.ToggleQuote();
            else
                inQuotes = !inQuotes;
        } else if (c == '>' && !nesting.Open() && !inQuotes) {
            ++Pos;
            return;
        }
        nesting.Feed(c);
        Consume(Text, Pos);
    }
    MissingEndMarker(nesting.Depth());
}

void RegisterHalvoPageProducer()
{
    vcl::RegisterComponents("Halvo", {&THalvoPageProducer::StaticClassInfo()});
}

} // namespace velmora
