/*
 * Drives a TClassFactory over the session bus with clients that have connections of their own but
 * share the server's thread, so waiting for an answer has to turn the event loop. The fixture
 * registers a factory for the small Calc class and makes it ready; tests that need another limit
 * or an unready server replace it. LiveObjects counts the Calc instances and lastReleases the
 * OnLastRelease calls, which together show when objects are freed. The last test covers the
 * activation file and uses no factory.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/com/ComServer.h"
#include "platform/com/tests/support/PrivateSessionBus.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/tests/Pump.h"
#include "tests/support/TestSupport.h"

using namespace com;

namespace {

using vcltest::PumpUntil;

// Shared by the tests of this process: TearDown expects it back at 0, so an object left behind by
// one test shows there.
int LiveObjects = 0;

// A small class: Add(i, i) -> i, Echo(s) -> s, Fail() raises, Notify(u) fires Event(u, s).
enum { DispAdd = 1, DispEcho, DispFail, DispNotify };

// The numbers in Methods must match the cases in Calc::Invoke, which is handed the number and not
// the name.
const TTypeInfo& TestInfo()
{
    static const TTypeInfo info = [] {
        TTypeInfo t;
        t.ProgId = "Test.Calc";
        t.ClassName = "Calc";
        t.Interface = "Test.ICalc";
        t.EventInterface = "Test.ICalcEvents";
        t.Version = "2.5";
        // Two places, so that a third Advise can be refused.
        t.MaxSinks = 2;
        // Raised from the default of 1000 for the test that creates 100,000 objects on one
        // connection.
        t.MaxObjectsPerClient = 100'000;
        t.Methods = {
            {DispAdd, "Add", {{"A", TValueType::Long}, {"B", TValueType::Long}}, {{"Sum", TValueType::Long}}},
            {DispEcho, "Echo", {{"Text", TValueType::BStr}}, {{"Text", TValueType::BStr}}},
            {DispFail, "Fail", {}, {}},
            {DispNotify, "Notify", {{"Code", TValueType::ULong}}, {}},
        };
        // Events are numbered apart from methods: this 1 is what Notify passes to FireEvent and
        // has nothing to do with DispAdd. An event's arguments stand in In, and Out stays empty.
        t.Events = {{1, "Event", {{"Code", TValueType::ULong}, {"Text", TValueType::BStr}}, {}}};
        return t;
    }();
    return info;
}

class Calc : public TComObject {
public:
    Calc() { ++LiveObjects; }
    ~Calc() override { --LiveObjects; }
    // Relies on the caller having checked args against TestInfo: std::get throws on another type,
    // and args[0] on an empty list is undefined behaviour.
    TValues Invoke(int dispId, const TValues& args) override
    {
        switch (dispId) {
        case DispAdd: return {std::get<int32_t>(args[0]) + std::get<int32_t>(args[1])};
        case DispEcho: return {args[0]};
        // A plain standard exception rather than EOleException, to show that the error reply does
        // not depend on the class thrown.
        case DispFail: throw std::runtime_error("Unable to write to x.ini");
        case DispNotify: FireEvent(1, {args[0], WideString{"pick \xC3\xA9"}}); return {};
        }
        return {};
    }
};

// A client on a connection of its own, as another program would be.
class Client : public QObject {
    Q_OBJECT
public:
    explicit Client(const QString& name)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)), connectionName(name)
    {
    }
    ~Client() override { Leave(); }
    // The connection closes once nothing refers to it any more.
    void Leave()
    {
        // Overwriting the member drops this object's own reference; disconnectFromBus then drops
        // the one Qt keeps under the name. With either left, the server would not see the client
        // go.
        bus = QDBusConnection(QStringLiteral("none"));
        // The name is cleared below, so when the destructor calls Leave again after a test did,
        // nothing is disconnected twice.
        if (!connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(connectionName);
        connectionName.clear();
    }
    // Calls and turns the event loop until the answer comes (the server runs in this thread).
    QDBusMessage Call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& args = {})
    {
        auto m = QDBusMessage::createMethodCall(QStringLiteral("Test.Calc"), path, interface, member);
        m.setArguments(args);
        // BlockWithGui keeps the event loop turning during the wait; a plain blocking call would
        // stop the server, which needs this thread to answer. Events and other callbacks can
        // therefore run inside Call. An answer that takes over 5 seconds comes back as an error
        // message.
        return bus.call(m, QDBus::BlockWithGui, 5000);
    }
    QString Create()
    {
        const auto r = Call(QStringLiteral("/Calc"), FactoryInterface, QStringLiteral("CreateInstance"));
        // An error gives a null string, which tests check with isEmpty(). The path travels as a
        // D-Bus object path and not as a string, hence the cast.
        return r.type() == QDBusMessage::ReplyMessage ? qvariant_cast<QDBusObjectPath>(r.arguments()[0]).path()
                                                      : QString();
    }
    void ListenForEvents(const QString& path)
    {
        // Qt calls the slot just for this sender, path, interface and member, so a client has to
        // listen separately for each object whose events it wants.
        bus.connect(QStringLiteral("Test.Calc"), path, QStringLiteral("Test.ICalcEvents"), QStringLiteral("Event"),
                    this, SLOT(OnEvent(QDBusMessage)));
    }
    QDBusConnection bus;
    QString connectionName;
    std::vector<QDBusMessage> events;

public slots:
    void OnEvent(const QDBusMessage& m) { events.push_back(m); }
};

class ComServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        comtest::PrivateSessionBus::OfProcess();
        vcl::Application->Initialize();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        factory = std::make_unique<TClassFactory>(TestInfo(), [] { return std::make_unique<Calc>(); });
        // Set before Register, so the callback is in place before a client can create or release
        // anything.
        factory->OnLastRelease = [this] { ++lastReleases; };
        ASSERT_TRUE(factory->Register());
        factory->SetReady();
    }
    void TearDown() override
    {
        // Destroying the factory frees the objects still held, so the count below covers them too.
        // It happens here, while the counter that the callback writes to still exists.
        factory.reset();
        EXPECT_EQ(LiveObjects, 0);
    }
    std::unique_ptr<TClassFactory> factory;
    int lastReleases = 0;
};

// A normal reply gives a null string, so comparing with an expected error name fails when the call
// succeeded.
QString ErrorOf(const QDBusMessage& m)
{
    return m.type() == QDBusMessage::ErrorMessage ? m.errorName() : QString();
}

} // namespace

TEST_F(ComServerTest, EveryCreateMakesANewObjectThatAnswersItsMethods)
{
    Client client("calc-client");
    const QString a = client.Create(), b = client.Create();
    EXPECT_EQ(a, "/Calc/1");
    EXPECT_EQ(b, "/Calc/2");
    EXPECT_EQ(factory->ObjectCount(), 2);
    // -7 + 3 = -4: a negative argument and result show that the sign survives the trip.
    auto sum = client.Call(a, "Test.ICalc", "Add", {qint32(-7), qint32(3)});
    ASSERT_EQ(sum.type(), QDBusMessage::ReplyMessage) << sum.errorMessage().toStdString();
    EXPECT_EQ(sum.signature(), "i");
    EXPECT_EQ(sum.arguments()[0].toInt(), -4);
    // Cyrillic, an ampersand and an accented letter must come back unchanged.
    auto echo = client.Call(b, "Test.ICalc", "Echo", {QString::fromUtf8("\xD0\x96 & \xC3\xA9")});
    EXPECT_EQ(echo.arguments().value(0).toString(), QString::fromUtf8("\xD0\x96 & \xC3\xA9"));
    auto version = client.Call("/Calc", "org.freedesktop.DBus.Properties", "Get", {FactoryInterface, "Version"});
    // Get wraps the property in a D-Bus variant, so the value is unwrapped twice: first the
    // QDBusVariant, then the text in it.
    EXPECT_EQ(qvariant_cast<QDBusVariant>(version.arguments().value(0)).variant().toString(), "2.5");
    auto introspect = client.Call(a, "org.freedesktop.DBus.Introspectable", "Introspect");
    const QString xml = introspect.arguments().value(0).toString();
    for (const char* part : {"<interface name=\"Test.ICalc\">", "<method name=\"Add\">",
                             "<arg name=\"Sum\" type=\"i\" direction=\"out\"/>", "<signal name=\"Event\">",
                             "<interface name=\"local.Com.Object\">"})
        EXPECT_TRUE(xml.contains(QLatin1String(part))) << part;
    // Child nodes are listed by the last part of their path: "/Calc/1" appears under "/Calc" as
    // "1".
    EXPECT_TRUE(client.Call("/Calc", "org.freedesktop.DBus.Introspectable", "Introspect")
                    .arguments()
                    .value(0)
                    .toString()
                    .contains("<node name=\"1\"/>"));
}

TEST_F(ComServerTest, FaultsBecomeErrorRepliesAndTheServerGoesOn)
{
    Client client("calc-faults");
    const QString a = client.Create();
    // The table covers a raising method, a wrong argument count, wrong argument types, an unknown
    // member, interface and path, a write to the read-only property and a cookie that was never
    // given out. Text digits are not converted to integers, so "1" and "2" are refused by Add.
    struct Case {
        QString path, interface, member;
        QVariantList args;
        QString error;
    } cases[] = {
        {a, "Test.ICalc", "Fail", {}, "Test.Calc.Exception"},
        {a, "Test.ICalc", "Add", {qint32(1)}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {a, "Test.ICalc", "Add", {QString("1"), QString("2")}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {a, "Test.ICalc", "Nope", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {a, "Other.Iface", "Add", {qint32(1), qint32(2)}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"/Calc/99", "Test.ICalc", "Add", {qint32(1), qint32(2)}, "org.freedesktop.DBus.Error.UnknownObject"},
        {"/Calc", FactoryInterface, "Destroy", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {"/Calc",
         "org.freedesktop.DBus.Properties",
         "Set",
         {FactoryInterface, "Version", QVariant::fromValue(QDBusVariant("9"))},
         "org.freedesktop.DBus.Error.PropertyReadOnly"},
        {a, ObjectInterface, "Unadvise", {quint32(42)}, "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(client.Call(c.path, c.interface, c.member, c.args)), c.error) << c.member.toStdString();
    auto fail = client.Call(a, "Test.ICalc", "Fail");
    EXPECT_EQ(fail.errorMessage(), "Unable to write to x.ini");
    // The same object took most of the faults above and still has to add.
    EXPECT_EQ(client.Call(a, "Test.ICalc", "Add", {qint32(2), qint32(2)}).arguments().value(0).toInt(), 4);
}

TEST_F(ComServerTest, AnObjectAnswersOnlyItsOwnClient)
{
    // Both clients live in this process, so the owner must be told apart by connection and not by
    // process.
    Client owner("calc-owner"), other("calc-other");
    const QString a = owner.Create();
    EXPECT_EQ(ErrorOf(other.Call(a, "Test.ICalc", "Add", {qint32(1), qint32(2)})),
              "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(ErrorOf(other.Call(a, ObjectInterface, "Release")), "org.freedesktop.DBus.Error.AccessDenied");
    // The refused Release must have left the object in place.
    EXPECT_EQ(factory->ObjectCount(), 1);
}

TEST_F(ComServerTest, EventsGoToEachAdvisedSinkAndASinkTooManyIsRefused)
{
    Client client("calc-events");
    const QString a = client.Create();
    client.ListenForEvents(a);
    // One connection may advise the same object twice; it takes two of the places and gets two
    // cookies.
    auto first = client.Call(a, ObjectInterface, "Advise");
    auto second = client.Call(a, ObjectInterface, "Advise");
    ASSERT_EQ(first.type(), QDBusMessage::ReplyMessage);
    EXPECT_NE(first.arguments()[0].toUInt(), second.arguments()[0].toUInt());
    EXPECT_EQ(ErrorOf(client.Call(a, ObjectInterface, "Advise")), AdviseLimitError);
    client.Call(a, "Test.ICalc", "Notify", {quint32(0x183)});
    // One Notify sends one signal per sink. Both sinks are on this connection, so the slot runs
    // twice.
    ASSERT_TRUE(PumpUntil([&] { return client.events.size() == 2; }));
    EXPECT_EQ(client.events[0].signature(), "us");
    EXPECT_EQ(client.events[0].arguments()[0].toUInt(), 0x183u);
    EXPECT_EQ(client.events[0].arguments()[1].toString(), QString::fromUtf8("pick \xC3\xA9"));
    EXPECT_EQ(client.events[0].path(), a);
    // Giving back the first cookie must remove that sink alone; the next Notify then yields one
    // event instead of two.
    client.Call(a, ObjectInterface, "Unadvise", {first.arguments()[0]});
    client.events.clear();
    client.Call(a, "Test.ICalc", "Notify", {quint32(1)});
    ASSERT_TRUE(PumpUntil([&] { return client.events.size() == 1; }));
    // Leaves time for a second event, which would mean that the removed sink is still served.
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(client.events.size(), 1u);
    EXPECT_EQ(client.Call(a, ObjectInterface, "Advise").type(), QDBusMessage::ReplyMessage) << "a freed place";
}

TEST_F(ComServerTest, ObjectsDieByReleaseOrWhenTheirClientLeaves)
{
    Client keeper("calc-keeper"), leaver("calc-leaver");
    const QString kept = keeper.Create();
    leaver.Create();
    leaver.Create();
    EXPECT_EQ(LiveObjects, 3);
    leaver.Leave();
    // The server learns of the departure through the bus, so the event loop has to turn before the
    // two objects go; the keeper's object stays.
    ASSERT_TRUE(PumpUntil([] { return LiveObjects == 1; }));
    EXPECT_EQ(lastReleases, 0);
    EXPECT_EQ(keeper.Call(kept, ObjectInterface, "Release").type(), QDBusMessage::ReplyMessage);
    // Checked without pumping: the object must be gone by the time the reply to Release has
    // arrived.
    EXPECT_EQ(LiveObjects, 0);
    EXPECT_EQ(lastReleases, 1);
    EXPECT_EQ(ErrorOf(keeper.Call(kept, "Test.ICalc", "Add", {qint32(1), qint32(2)})),
              "org.freedesktop.DBus.Error.UnknownObject");
}

TEST_F(ComServerTest, AClientsManyObjectsGoInOnePassWhenItLeaves)
{
    Client leaver("calc-many");
    constexpr int Count = 100'000; // the most one connection may hold here
    {
        // The block ends the pending calls before the client leaves, so freeing them is not part
        // of the time measured below.
        std::vector<QDBusPendingCall> creates; // without waiting for each answer, as a fast client would
        for (int i = 0; i < Count; ++i)
            creates.push_back(leaver.bus.asyncCall(
                QDBusMessage::createMethodCall("Test.Calc", "/Calc", FactoryInterface, "CreateInstance"), 600'000));
        // The last answer is enough to wait for, as the calls are served in the order sent. A
        // failed call counts as finished too, so the object count is checked next.
        ASSERT_TRUE(PumpUntil([&] { return creates.back().isFinished(); }, std::chrono::minutes(5)));
    }
    ASSERT_EQ(LiveObjects, Count);
    leaver.Leave();
    // The longest turn of the event loop while the objects go: windows and decoding wait that long.
    std::chrono::steady_clock::duration longest{};
    // The deadline ends the loop if objects are never freed; the assertion after it then fails
    // instead of the test hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (LiveObjects > 0 && std::chrono::steady_clock::now() < until) {
        const auto start = std::chrono::steady_clock::now();
        vcl::Application->ProcessMessages();
        // Keeps the worst single turn and not the sum: freeing everything may take long, but no
        // one turn may.
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    ASSERT_EQ(LiveObjects, 0);
    // One callback for the whole departure, not one per object or per slice.
    EXPECT_EQ(lastReleases, 1);
    const double seconds = std::chrono::duration<double>(longest).count();
    std::printf("longest event-loop turn while %d objects went: %.3f s\n", Count, seconds);
    EXPECT_LT(seconds, 0.25) << "a slice at a time";
}

TEST_F(ComServerTest, AConnectionHoldsABoundedNumberOfObjects)
{
    // The fixture's factory must give up the bus name before its replacement can register it.
    factory.reset();
    TTypeInfo bounded = TestInfo();
    bounded.MaxObjectsPerClient = 2;
    factory = std::make_unique<TClassFactory>(bounded, [] { return std::make_unique<Calc>(); });
    ASSERT_TRUE(factory->Register());
    factory->SetReady();
    Client greedy("calc-greedy"), other("calc-modest");
    const QString first = greedy.Create();
    EXPECT_FALSE(greedy.Create().isEmpty());
    const auto refused = greedy.Call("/Calc", FactoryInterface, "CreateInstance");
    EXPECT_EQ(ErrorOf(refused), ObjectLimitError);
    EXPECT_EQ(refused.errorMessage(), "This connection holds 2 objects, the most it may: release one first");
    EXPECT_FALSE(other.Create().isEmpty()) << "the bound is per connection";
    // Two objects of the greedy client and one of the other; the refused call added none.
    EXPECT_EQ(factory->ObjectCount(), 3);
    greedy.Call(first, ObjectInterface, "Release");
    EXPECT_FALSE(greedy.Create().isEmpty()) << "a released object makes room";
}

TEST_F(ComServerTest, CallsBeforeTheServerIsReadyWaitForIt)
{
    factory.reset();
    factory = std::make_unique<TClassFactory>(TestInfo(), [] { return std::make_unique<Calc>(); });
    // SetReady is left out on purpose: the factory is on the bus but holds back calls to its
    // objects' methods.
    ASSERT_TRUE(factory->Register());
    Client client("calc-early");
    const QString a = client.Create();
    ASSERT_FALSE(a.isEmpty()) << "creating does not wait";
    auto m = QDBusMessage::createMethodCall("Test.Calc", a, "Test.ICalc", "Add");
    m.setArguments({qint32(20), qint32(22)});
    // Sent without waiting, because Call would sit in its own event loop until its 5 seconds ran
    // out.
    QDBusPendingCall pending = client.bus.asyncCall(m);
    PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(pending.isFinished());
    factory->SetReady();
    ASSERT_TRUE(PumpUntil([&] { return pending.isFinished(); }));
    // 20 + 22 = 42 shows that the arguments were kept intact while the call waited.
    EXPECT_EQ(pending.reply().arguments().value(0).toInt(), 42);
}

TEST_F(ComServerTest, AHugeCallHeldForTheStartKeepsTheConnectionReading)
{
    factory.reset();
    factory = std::make_unique<TClassFactory>(TestInfo(), [] { return std::make_unique<Calc>(); });
    ASSERT_TRUE(factory->Register());
    Client client("calc-huge");
    const QString a = client.Create();
    ASSERT_FALSE(a.isEmpty());
    // Text where two integers belong, larger than what a connection buffers unread (63 MiB).
    auto m = QDBusMessage::createMethodCall("Test.Calc", a, "Test.ICalc", "Add");
    // 70,000,000 bytes against a buffer of 66,060,288. If the held call kept that space occupied,
    // the connection would stop being read and later calls would hang.
    m.setArguments({QString(70'000'000, QLatin1Char('A'))});
    // The 120-second limit has to outlast the 3 seconds of holding below, or the call would end by
    // timeout and look finished.
    QDBusPendingCall pending = client.bus.asyncCall(m, 120'000);
    PumpUntil([] { return false; }, 3000);
    EXPECT_FALSE(pending.isFinished()) << "held until the server is ready";
    factory->SetReady();
    ASSERT_TRUE(PumpUntil([&] { return pending.isFinished(); }, std::chrono::seconds(120)));
    EXPECT_EQ(pending.error().name(), "org.freedesktop.DBus.Error.InvalidArgs");
    auto add = QDBusMessage::createMethodCall("Test.Calc", a, "Test.ICalc", "Add");
    add.setArguments({qint32(20), qint32(22)});
    // Uses the same client and object, so an answer shows that reading goes on after the huge call
    // has been refused.
    QDBusPendingCall next = client.bus.asyncCall(add, 60'000);
    ASSERT_TRUE(PumpUntil([&] { return next.isFinished(); }, std::chrono::seconds(60)));
    EXPECT_EQ(next.reply().arguments().value(0).toInt(), 42) << "the server still reads its connection";
}

TEST_F(ComServerTest, ASecondServerOfTheSameNameIsRefused)
{
    // The fixture's factory already holds the name, and a second one is refused even inside the
    // same process.
    TClassFactory second(TestInfo(), [] { return std::make_unique<Calc>(); });
    EXPECT_FALSE(second.Register());
}

TEST(ComRegistrationTest, TheActivationFileNamesTheServerAndItsCommandLine)
{
    const nvtest::TTempDir temp("com-reg");
    const std::string& home = temp.Path();
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    const std::string file = ServiceFilePath("Test.Calc");
    EXPECT_EQ(file, home + "/dbus-1/services/Test.Calc.service");
    RegisterServer("Test.Calc", {"/opt/my apps/it's", "/Automation"});
    // An argument with a space or an apostrophe is put in single quotes. An apostrophe inside
    // closes the quotes, is written with a backslash and opens them again, so it's becomes
    // 'it'\''s'. /Automation needs no quotes and stays bare.
    EXPECT_EQ(nvtest::ReadFile(file), "[D-BUS Service]\nName=Test.Calc\nExec='/opt/my apps/it'\\''s' /Automation\n");
    UnregisterServer("Test.Calc");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NO_THROW(UnregisterServer("Test.Calc")) << "nothing to remove is no error";
    ::setenv("XDG_DATA_HOME", "/proc/no-such-place", 1);
    // Directories cannot be made under /proc, not even by root, so writing fails whoever runs the
    // test.
    EXPECT_THROW(RegisterServer("Test.Calc", {"/bin/x"}), std::runtime_error);
}

#include "ComServer_test.moc"
