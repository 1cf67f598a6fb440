#pragma once
// Lists of strings: the abstract list (controls back it with their widgets) and the plain list.
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Classes.h"

namespace vcl {

class TStrings : public TPersistent {
public:
    std::string ClassName() const override { return "TStrings"; }
    VCL_CLASS_INFO()

    virtual int Count() const = 0;
    virtual std::string Get(int Index) const = 0;
    virtual void Put(int Index, const std::string& S) = 0;
    virtual void Insert(int Index, const std::string& S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;

    std::string Strings(int Index) const { return Get(Index); }
    std::string operator[](int Index) const { return Get(Index); }
    int Add(const std::string& S);
    void AddStrings(const TStrings& Strings);
    void Move(int CurIndex, int NewIndex);
    // ASCII case-insensitive; -1 when absent.
    int IndexOf(std::string_view S) const;
    int IndexOfName(std::string_view Name) const;
    // name=value lines.
    std::string ValueFromIndex(int Index) const;
    std::string Values(std::string_view Name) const;
    // Replaces the first line of that name in place, or appends name=value; an empty value
    // removes the line.
    void SetValue(std::string_view Name, const std::string& Value);
    // Lines joined with CR LF after each; SetText splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view Text);

    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler* Filer) override;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    std::string ClassName() const override { return "TStringList"; }
    VCL_CLASS_INFO()

    int Count() const override { return static_cast<int>(FList.size()); }
    std::string Get(int Index) const override;
    void Put(int Index, const std::string& S) override;
    void Insert(int Index, const std::string& S) override;
    void Delete(int Index) override;
    void Clear() override { FList.clear(); }

private:
    void Check(int Index, bool allowEnd) const;
    std::vector<std::string> FList;
};

// Name lookups of this list are the plain list's; it is kept for the name.
class THashedStringList : public TStringList {
public:
    std::string ClassName() const override { return "THashedStringList"; }
};

} // namespace vcl
