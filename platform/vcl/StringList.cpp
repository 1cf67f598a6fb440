/*
 * Builds the list operations on a few virtual primitives (Count, Get, Put, Insert, Delete, Clear),
 * so another storage needs only those. TStringList supplies them over a vector and checks indexes
 * before each access. Name and value lookups parse the lines on every call, with no index kept
 * beside them, so there is nothing to bring up to date after an edit. Whole-text, assignment and
 * streaming replace the contents by clearing and then adding line by line.
 */
#include "platform/vcl/StringList.h"

#include "platform/vcl/Filer.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "platform/win/Strings.h"

namespace vcl {

const TClassInfo& TStrings::StaticClassInfo()
{
    // Built on the first call; asking for the parent's info here makes sure that it is built
    // first.
    static const TClassInfo info = TClassInfoBuilder<TStrings>("TStrings", &TPersistent::StaticClassInfo()).Build();
    return info;
}

const TClassInfo& TStringList::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TStringList>("TStringList", &TStrings::StaticClassInfo()).Build();
    return info;
}

int TStrings::Add(const std::string& S)
{
    const int i = Count();
    Insert(i, S);
    return i;
}

void TStrings::AddStrings(const TStrings& Strings)
{
    for (int i = 0; i < Strings.Count(); ++i)
        Add(Strings.Get(i));
}

void TStrings::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    // NewIndex counts in the list after the removal, which makes it the line's final index:
    // Move(0, 2) on A, B, C leaves B, C, then inserts at 2 for B, C, A.
    const std::string s = Get(CurIndex);
    Delete(CurIndex);
    Insert(NewIndex, s);
}

int TStrings::IndexOf(std::string_view S) const
{
    for (int i = 0; i < Count(); ++i)
        if (win::SameText(Get(i), S))
            return i;
    return -1;
}

int TStrings::IndexOfName(std::string_view Name) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string s = Get(i);
        const auto eq = s.find('=');
        // Lines without '=' are never matched, even when the whole line equals Name.
        if (eq != std::string::npos && win::SameText(std::string_view(s).substr(0, eq), Name))
            return i;
    }
    return -1;
}

std::string TStrings::ValueFromIndex(int Index) const
{
    const std::string s = Get(Index);
    // Splits at the first '=', so "a=b=c" has the value "b=c". A line without '=' gives an empty
    // string, the same result as an empty value.
    const auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

std::string TStrings::Values(std::string_view Name) const
{
    const int i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(std::string_view Name, const std::string& Value)
{
    const int i = IndexOfName(Name);
    const std::string line = std::string(Name) + "=" + Value;
    // An empty value never stores "name=": it deletes the first matching line, or does nothing
    // when there is none.
    if (Value.empty()) {
        if (i >= 0)
            Delete(i);
    } else if (i >= 0) {
        Put(i, line);
    } else {
        Add(line);
    }
}

std::string TStrings::Text() const
{
    std::string out;
    for (int i = 0; i < Count(); ++i)
        out += Get(i) + "\r\n";
    return out;
}

void TStrings::SetText(std::string_view Text)
{
    Clear();
    std::size_t start = 0;
    // A break at the very end adds no empty line, so the output of Text() does not gain one when
    // read back. "a\r\n\r\nb" gives "a", an empty line and "b".
    while (start < Text.size()) {
        const auto end = Text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            Add(std::string(Text.substr(start)));
            break;
        }
        Add(std::string(Text.substr(start, end - start)));
        start = end + 1;
        // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (Text[end] == '\r' && start < Text.size() && Text[start] == '\n')
            ++start;
    }
}

void TStrings::Assign(TPersistent* Source)
{
    if (auto* s = dynamic_cast<TStrings*>(Source)) {
        // Clearing first would empty the source too when a list is assigned to itself.
        if (s == this)
            return;
        Clear();
        AddStrings(*s);
        return;
    }
    TPersistent::Assign(Source);
}

void TStrings::DefineProperties(TFiler* Filer)
{
    Filer->DefineProperty(
        "Strings",
        [this](TReader& r) {
            // Reading replaces the present lines instead of adding to them. The loop must take the
            // strings in the form the writer below puts them: one list holding a string per line.
            Clear();
            r.ReadListBegin();
            while (!r.EndOfList())
                Add(r.ReadString());
            r.ReadListEnd();
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (int i = 0; i < Count(); ++i)
                w.WriteString(Get(i));
            w.WriteListEnd();
        },
        Count() > 0);
}

void TStringList::Check(int Index, bool allowEnd) const
{
    // allowEnd admits Index == Count(), which only Insert needs, to append; Get, Put and Delete
    // require an existing line.
    if (Index < 0 || Index > Count() || (!allowEnd && Index == Count()))
        throw EStringListError("List index out of bounds (" + IntToStr(Index) + ")");
}

std::string TStringList::Get(int Index) const
{
    Check(Index, false);
    return FList[static_cast<std::size_t>(Index)];
}

void TStringList::Put(int Index, const std::string& S)
{
    Check(Index, false);
    FList[static_cast<std::size_t>(Index)] = S;
}

void TStringList::Insert(int Index, const std::string& S)
{
    Check(Index, true);
    FList.insert(FList.begin() + Index, S);
}

void TStringList::Delete(int Index)
{
    Check(Index, false);
    FList.erase(FList.begin() + Index);
}

} // namespace vcl
