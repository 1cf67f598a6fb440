/*
 * Tests the published property tables on small classes made for the purpose. Each table is built
 * by a StaticClassInfo function and linked to its parent's, so a lookup on an object also finds
 * inherited properties. The tests fetch a TPropInfo by name and pass it with the object to the
 * typed getters and setters, then compare the result with the plain field. Refused values must
 * leave the field as it was.
 */
#include "platform/vcl/TypInfo.h"

#include <gtest/gtest.h>

#include "platform/vcl/Graphics.h"

namespace vcl {
namespace {

class TBase : public TComponent {
public:
    explicit TBase(TComponent* owner) : TComponent(owner) {}
    VCL_CLASS_INFO()
    int Tag = 0;
    unsigned Options = 0;
    TPersistent* Target = nullptr;
};

const TClassInfo& TBase::StaticClassInfo()
{
    // Built once, on the first call, and then shared by all objects of the class. Fetching the
    // parent's table inside the expression makes sure that one exists first.
    static const TClassInfo info =
        TClassInfoBuilder<TBase>("TBase", &TComponent::StaticClassInfo())
            .Integer("Tag", &TBase::Tag, &TBase::Tag, -5, 5)
            .Set("Options", {"oA", "oB"}, &TBase::Options, &TBase::Options)
            .Object<TFont>("Target", &TBase::Target, [](TBase& b, TFont* f) { b.Target = f; })
            .Build();
    return info;
}

// No table of its own: the parent's properties apply.
class TDerivedWithoutTable : public TBase {
public:
    using TBase::TBase;
};

class TDerived : public TBase {
public:
    using TBase::TBase;
    VCL_CLASS_INFO()
    std::string Text;
};

const TClassInfo& TDerived::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TDerived>("TDerived", &TBase::StaticClassInfo())
                                       .String("Text", &TDerived::Text, &TDerived::Text)
                                       .Build();
    return info;
}

TEST(TypInfo, PropertiesAreFoundByNameInheritedFirst)
{
    TDerived d(nullptr);
    std::vector<std::string> names;
    for (const TPropInfo* p : GetPropList(d))
        names.push_back(p->Name);
    // Parent properties come first, in the order they were declared to the builder, and the
    // class's own Text follows.
    EXPECT_EQ(names, (std::vector<std::string>{"Tag", "Options", "Target", "Text"}));
    ASSERT_NE(GetPropInfo(d, "tAG"), nullptr);
    // The lookup ignores case, but Name keeps the declared spelling.
    EXPECT_EQ(GetPropInfo(d, "tAG")->Name, "Tag");
    EXPECT_EQ(GetPropInfo(d, "Missing"), nullptr);
    TDerivedWithoutTable w(nullptr);
    // This class has no table, so its ClassInfo is the one of TBase.
    EXPECT_TRUE(IsPublishedProp(w, "options"));
    EXPECT_TRUE(d.ClassInfo()->InheritsFrom(TComponent::StaticClassInfo()));
}

TEST(TypInfo, OrdinalsAreRangeCheckedAndSetsParsedByName)
{
    TBase b(nullptr);
    const TPropInfo& tag = *GetPropInfo(b, "Tag");
    SetOrdProp(b, tag, -5);
    EXPECT_EQ(b.Tag, -5);
    // Tag is declared with the range -5 to 5. Both limits belong to it; 6 throws before the field
    // is written, so -5 stays.
    EXPECT_THROW(SetOrdProp(b, tag, 6), EPropertyError);
    EXPECT_EQ(b.Tag, -5);
    EXPECT_THROW(GetStrProp(b, tag), EPropertyError);

    const TPropInfo& options = *GetPropInfo(b, "Options");
    struct Case {
        const char* text;
        unsigned bits;
    };
    // Names map to bits in declared order, oA to 1 and oB to 2, so "oB,oA" gives 3. Brackets are
    // optional and case is ignored.
    for (const Case& c : {Case{"", 0}, Case{"oA", 1}, Case{"oB,oA", 3}, Case{"[oa, OB]", 3}}) {
        SetSetProp(b, options, c.text);
        EXPECT_EQ(b.Options, c.bits) << c.text;
    }
    // Names come out in declared order without brackets, whatever the order or spelling they were
    // set with.
    EXPECT_EQ(GetSetProp(b, options), "oA,oB");
    for (const char* bad : {"oC", "oA,,oB", "oA,"})
        EXPECT_THROW(SetSetProp(b, options, bad), EPropertyConvertError) << bad;
    // The value 4 is the third bit, and the set has just two names.
    EXPECT_THROW(SetOrdProp(b, options, 4), EPropertyError);
}

TEST(TypInfo, ObjectPropertiesTakeOnlyTheirClass)
{
    TBase b(nullptr);
    const TPropInfo& target = *GetPropInfo(b, "Target");
    TFont font;
    TComponent other(nullptr);
    EXPECT_TRUE(SetObjectProp(b, target, &font));
    EXPECT_EQ(GetObjectProp(b, target), &font);
    // A wrong class is refused with false rather than an exception, and the font stays assigned.
    EXPECT_FALSE(SetObjectProp(b, target, &other));
    EXPECT_EQ(b.Target, &font);
    // Null counts as a valid value and clears the reference.
    EXPECT_TRUE(SetObjectProp(b, target, nullptr));
    EXPECT_EQ(b.Target, nullptr);
}

} // namespace
} // namespace vcl
