#include "platform/vcl/Filer.h"

#include <gtest/gtest.h>

#include "platform/vcl/Collections.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {
namespace {

class TItem : public TCollectionItem {
public:
    explicit TItem(TCollection* c) : TCollectionItem(c) {}
    VCL_CLASS_INFO()
    std::string Caption;
};

// The table is a local static, built on the first call, so it does not depend on the order in
// which globals are initialized.
const TClassInfo& TItem::StaticClassInfo()
{
    static const TClassInfo info = TClassInfoBuilder<TItem>("TItem", &TCollectionItem::StaticClassInfo())
                                       .String("Caption", &TItem::Caption, &TItem::Caption)
                                       .Build();
    return info;
}

// A component with a property of every streamed kind.
class TSample : public TComponent {
public:
    // The factory is what makes the collection's Add return TItem objects, which the casts in the
    // tests rely on.
    explicit TSample(TComponent* owner) : TComponent(owner), FItems(TCollection::ItemFactory<TItem>()) {}
    VCL_CLASS_INFO()
    int Count = 0;
    char Letter = 'a';
    bool Enabled = false;
    unsigned Styles = 0;
    double Scale = 0;
    std::string Caption;
    std::int64_t Big = 0;
    // Points to another component without owning it; the stream carries its name, not its
    // contents.
    TComponent* Buddy = nullptr;
    TNotifyEvent OnClick;
    TFont* Font() const { return &FFont; }
    TStrings* Lines() const { return &FLines; }
    TCollection* Items() const { return &FItems; }
    int ReadOnly() const { return 42; }

private:
    // Mutable so that the const getters can hand out pointers through which these objects are
    // changed.
    mutable TFont FFont;
    mutable TStringList FLines;
    mutable TCollection FItems;
};

const TClassInfo& TSample::StaticClassInfo()
{
    // Each property gives its reader first and its writer second. A null writer makes a plain
    // value read-only, as for ReadOnly. For Font, Lines and Items it means that the object stays
    // in place and its contents are streamed into it.
    static const TClassInfo info = TClassInfoBuilder<TSample>("TSample", &TComponent::StaticClassInfo())
                                       .Integer("Count", &TSample::Count, &TSample::Count)
                                       .Char("Letter", &TSample::Letter, &TSample::Letter)
                                       .Boolean("Enabled", &TSample::Enabled, &TSample::Enabled)
                                       .Set("Styles", {"sA", "sB", "sC"}, &TSample::Styles, &TSample::Styles)
                                       .Float("Scale", &TSample::Scale, &TSample::Scale)
                                       .String("Caption", &TSample::Caption, &TSample::Caption)
                                       .Int64("Big", &TSample::Big, &TSample::Big)
                                       .Object<TComponent>("Buddy", &TSample::Buddy, &TSample::Buddy)
                                       .Object<TFont>("Font", &TSample::Font, nullptr)
                                       .Object<TStrings>("Lines", &TSample::Lines, nullptr)
                                       .Object<TCollection>("Items", &TSample::Items, nullptr)
                                       .Integer("ReadOnly", &TSample::ReadOnly, nullptr)
                                       .Method("OnClick", &TSample::OnClick)
                                       .Creatable()
                                       .Build();
    return info;
}

// Leaves s rewound and holding nothing but c, and returns it so that ReadComponent can be chained
// on.
TMemoryStream& Stream(TMemoryStream& s, TComponent& c)
{
    s.Clear();
    s.WriteComponent(&c);
    s.SetPosition(0);
    return s;
}

TEST(ComponentStreaming, EveryKindRoundTrips)
{
    TComponent owner(nullptr);
    auto* a = new TSample(&owner);
    a->SetName("A");
    // Shares its owner with both samples, so that the name in the stream can be matched to it when
    // b is read.
    auto* buddy = new TComponent(&owner);
    buddy->SetName("Buddy1");
    a->Count = -7;
    a->Letter = 'Z';
    a->Enabled = true;
    a->Styles = 0b101;
    // One third has no exact binary form, so the equality below holds only if no bits are lost on
    // the way.
    a->Scale = 1.0 / 3;
    // The length of 4 is needed because a plain literal would end at the zero byte. Zero and quote
    // must both survive, so text cannot be stored as a terminated or quoted string without care.
    a->Caption = std::string("x\0y\"", 4);
    a->Big = INT64_MIN;
    a->Buddy = buddy;
    a->Font()->SetName("Arial");
    a->Font()->SetStyle(1u << fsItalic);
    a->Lines()->SetText("one\ntwo\n");
    static_cast<TItem*>(a->Items()->Add())->Caption = "first";
    static_cast<TItem*>(a->Items()->Add())->Caption = "second";

    TMemoryStream s;
    auto* b = new TSample(&owner);
    // Three items wait in the target to show that reading replaces a collection: two remain
    // afterwards, not five.
    b->Items()->Add();
    b->Items()->Add();
    b->Items()->Add();
    Stream(s, *a).ReadComponent(b);
    EXPECT_EQ(b->Name(), "A");
    EXPECT_EQ(b->Count, -7);
    EXPECT_EQ(b->Letter, 'Z');
    EXPECT_TRUE(b->Enabled);
    EXPECT_EQ(b->Styles, 0b101u);
    EXPECT_EQ(b->Scale, 1.0 / 3);
    EXPECT_EQ(b->Caption, a->Caption);
    EXPECT_EQ(b->Big, INT64_MIN);
    EXPECT_EQ(b->Buddy, buddy);
    EXPECT_EQ(b->Font()->Name(), "Arial");
    EXPECT_EQ(b->Font()->Style(), 1u << fsItalic);
    // The lines were set with bare line feeds and come back with CR LF, so Text is not a byte copy
    // of what was given.
    EXPECT_EQ(b->Lines()->Text(), "one\r\ntwo\r\n");
    ASSERT_EQ(b->Items()->Count(), 2);
    EXPECT_EQ(static_cast<TItem*>(b->Items()->Items(1))->Caption, "second");
}

TEST(ComponentStreaming, CreatesRegisteredClassesByName)
{
    // With no target given, the reader makes the object from the class name in the stream, so the
    // class must be registered first. The second argument becomes the new object's owner.
    RegisterClass(TSample::StaticClassInfo());
    TSample a(nullptr);
    a.Count = 3;
    TMemoryStream s;
    TComponent owner(nullptr);
    TComponent* made = Stream(s, a).ReadComponent(nullptr, &owner);
    ASSERT_NE(dynamic_cast<TSample*>(made), nullptr);
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_EQ(static_cast<TSample*>(made)->Count, 3);

    // TComponent itself is not registered here: it can be written, but reading it without a target
    // fails.
    TComponent plain(nullptr);
    Stream(s, plain);
    EXPECT_THROW(s.ReadComponent(nullptr), EClassNotFound);
}

TEST(ComponentStreaming, MalformedStreamsAreRefused)
{
    TSample a(nullptr);
    a.Caption = "text";
    a.Lines()->Add("l");
    static_cast<TItem*>(a.Items()->Add())->Caption = "i";
    TMemoryStream good;
    Stream(good, a);
    const std::vector<std::uint8_t> bytes = good.Bytes();
    // Catches only the library's Exception. Anything else, such as std::bad_alloc from a huge
    // length, passes through and fails the test.
    const auto readFails = [](const std::vector<std::uint8_t>& b) {
        TMemoryStream s;
        s.WriteBuffer(b.data(), static_cast<std::int64_t>(b.size()));
        s.SetPosition(0);
        TSample target(nullptr);
        try {
            s.ReadComponent(&target);
        } catch (const Exception&) {
            return true;
        }
        return false;
    };
    // Every proper prefix is tried, the empty one included, so an early end may never pass for a
    // finished component.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_TRUE(readFails(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n))) << "cut at " << n;
    // Any single damaged byte either reads or is refused; none crashes or allocates wildly.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        for (std::uint8_t v : {0x00, 0x7F, 0xFF}) {
            auto damaged = bytes;
            damaged[i] = v;
            readFails(damaged);
        }
    auto badMagic = bytes;
    badMagic[0] = 'X';
    EXPECT_TRUE(readFails(badMagic));
}

TEST(ComponentStreaming, UnknownPropertiesAndMismatchedValuesAreErrors)
{
    TMemoryStream s;
    TWriter w(s);
    const auto header = [&](TWriter& writer, const std::string& prop) {
        s.Clear();
        s.WriteBuffer("NVC1\x07TSample\0\0\0\0", 4 + 8 + 4);
        const auto n = static_cast<std::uint8_t>(prop.size());
        s.WriteBuffer(&n, 1);
        s.WriteBuffer(prop.data(), n);
        (void)writer;
    };
    struct Case {
        const char* prop;
        std::function<void(TWriter&)> value;
        const char* message;
    };
    const Case cases[] = {
        {"Nope", [](TWriter& x) { x.WriteInteger(1); }, "Property Nope does not exist"},
        {"Count", [](TWriter& x) { x.WriteString("1"); }, "Invalid property value"},
        {"Count", [](TWriter& x) { x.WriteInteger(1ll << 40); },
         "Value 1099511627776 out of range for property 'Count'"},
        {"Enabled", [](TWriter& x) { x.WriteIdent("Maybe"); }, "Invalid property value for Enabled"},
        {"ReadOnly", [](TWriter& x) { x.WriteInteger(1); }, "Property ReadOnly is read-only"},
        {"Buddy", [](TWriter& x) { x.WriteIdent("Nobody"); }, "Invalid reference 'Nobody' for Buddy"},
    };
    for (const auto& c : cases) {
        header(w, c.prop);
        c.value(w);
        const std::uint8_t end[2] = {0, 0};
        s.WriteBuffer(end, 2);
        s.SetPosition(0);
        TSample target(nullptr);
        try {
            s.ReadComponent(&target);
            ADD_FAILURE() << c.prop << ": read";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.prop;
        }
    }
}

} // namespace
} // namespace vcl
