/*
 * Runs the broadcast code against a live session bus. A signal from another connection must arrive
 * in a form as a window message, and a message posted to HWND_BROADCAST must reach both the form
 * and the bus. The fixture registers a recording form and two message names, while a Peer plays
 * the other program. Delivery is checked in two stages: Barrier makes sure the bus has taken the
 * signal, then PumpUntil turns the event loop until the form has recorded it.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/com/Broadcast.h"
#include "platform/com/tests/support/PrivateSessionBus.h"
#include "platform/vcl/tests/Pump.h"
#include "platform/vcl/Forms.h"

using namespace com;

namespace {

using vcltest::PumpUntil;

// Lets a few more events through, to see that nothing else arrives.
void PumpFor(int ms)
{
    // The condition never holds, so the wait lasts its full time; the false result is expected and
    // ignored.
    PumpUntil([] { return false; }, ms);
}

// A round trip on a connection: the bus has handled everything that connection sent before.
void Barrier(QDBusConnection bus)
{
    // The call blocks until the bus answers, and the bus takes one connection's messages in order.
    // The receiver may still have the signal unread, so its event loop has to be turned
    // afterwards.
    bus.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
}

class RecordingForm : public vcl::TForm {
public:
    explicit RecordingForm(vcl::TComponent* owner) : vcl::TForm(owner) {}
    void Dispatch(vcl::TMessage& m) override { received.push_back(m); }
    std::vector<vcl::TMessage> received;
};

// Another program on the bus: its own connection.
class Peer : public QObject {
    Q_OBJECT
public:
    // The name must not belong to a connection already open in this process: for a name in use Qt
    // hands back the existing connection.
    explicit Peer(const QString& name)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)), connectionName(name)
    {
    }
    ~Peer() override { QDBusConnection::disconnectFromBus(connectionName); }
    void Listen(const QString& member)
    {
        // Null sender and path match any, so interface and member alone select. The barrier then
        // keeps a signal sent right afterwards from overtaking the match rule.
        bus.connect(QString(), QString(), BroadcastInterface, member, this, SLOT(OnSignal(QDBusMessage)));
        Barrier(bus);
    }
    void Send(const QString& member, const QVariantList& args)
    {
        auto m = QDBusMessage::createSignal(BroadcastPath, BroadcastInterface, member);
        m.setArguments(args);
        // A failed ASSERT returns from Send alone; the calling test is marked failed but runs on.
        ASSERT_TRUE(bus.send(m));
    }
    QDBusConnection bus;
    QString connectionName;
    std::vector<QDBusMessage> received;

public slots:
    void OnSignal(const QDBusMessage& m) { received.push_back(m); }
};

class BroadcastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcl::Application->Initialize(); // the first call creates the application; later ones do nothing
        comtest::PrivateSessionBus::OfProcess();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tests run inside dbus-run-session";
        formPtr = std::make_unique<RecordingForm>(nullptr);
        logger = RegisterWindowMessage("ZLQ_CW");
        keyer = RegisterWindowMessage("Ruvelt_Message");
        ReceiveBroadcasts(form().Handle());
        // Peers send on other connections, which have no order relative to this one. Without the
        // round trip a test's first signal could reach the bus ahead of requests made here.
        Barrier(QDBusConnection::sessionBus());
    }
    // Runs before the fixture's members are destroyed, so the form and its handle still exist.
    void TearDown() override { StopReceivingBroadcasts(form().Handle()); }
    std::unique_ptr<RecordingForm> formPtr;
    RecordingForm& form() { return *formPtr; }
    win::UINT logger = 0, keyer = 0;
};

} // namespace

TEST(RegisterWindowMessageTest, NumbersFollowTheNameAlone)
{
    const win::UINT zlq = RegisterWindowMessage("ZLQ_CW");
    // Fixed once: other processes and later versions must agree on them.
    EXPECT_EQ(zlq, 0xE74Du);
    EXPECT_EQ(RegisterWindowMessage("Ruvelt_Message"), 0xD5F5u);
    EXPECT_EQ(RegisterWindowMessage("zlq_cw"), zlq);
    EXPECT_EQ(RegisterWindowMessage("ZLQ_CW"), zlq);
    const win::UINT ruvelt = RegisterWindowMessage("Ruvelt_Message");
    EXPECT_NE(ruvelt, zlq);
    for (win::UINT n : {zlq, ruvelt}) {
        EXPECT_GE(n, 0xC000u);
        EXPECT_LE(n, 0xFFFFu);
    }
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(RegisterWindowMessageTest, SignalNamesAreValidMemberNames)
{
    // Letters, underscores and digits past the first place stay. Other characters become an
    // underscore and two hex digits: the space (0x20) gives _20, the dot _2E, the hyphen _2D. A
    // leading digit is escaped too, since a D-Bus member name may not start with one: "1st" gives
    // _31st.
    struct Case {
        const char* name;
        const char* signal;
    } cases[] = {
        {"ZLQ_CW", "ZLQ_CW"},
        {"Ruvelt_Message", "Ruvelt_Message"},
        {"My App.Msg-1", "My_20App_2EMsg_2D1"},
        {"1st", "_31st"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignalNameOf(c.name), c.signal);
}

TEST_F(BroadcastTest, OtherProcessesBroadcastArrivesAsTheRegisteredMessage)
{
    // A real second process on the bus, as a logging program would be.
    const int rc = QProcess::execute(QStringLiteral("dbus-send"),
                                     {"--session", "--type=signal", BroadcastPath,
                                      QStringLiteral("%1.ZLQ_CW").arg(BroadcastInterface), "uint32:369", "int32:30"});
    // execute() waits for the program to end; a non-zero result also covers dbus-send not being
    // found.
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(PumpUntil([&] { return !form().received.empty(); }));
    EXPECT_EQ(form().received[0].Msg, logger);
    EXPECT_EQ(form().received[0].WParam, 0x171u);
    EXPECT_EQ(form().received[0].LParam, 30);
}

TEST_F(BroadcastTest, SignalsFromAnotherConnectionKeepTheirParameters)
{
    Peer peer("peer-send");
    // A signal counts when it has exactly two arguments, both of an integer type of any width, and
    // a registered name. Text is refused even when it reads as a number.
    struct Case {
        QString member;
        QVariantList args;
        bool delivered;
        win::UINT msg;
        win::WPARAM wParam;
        win::LPARAM lParam;
    } cases[] = {
        {"Ruvelt_Message", {quint32(0x0283), qint32(0x100000)}, true, keyer, 0x0283, 0x100000},
        {"ZLQ_CW", {quint32(116), qint32(-5)}, true, logger, 116, -5},
        {"ZLQ_CW", {qint64(113), quint64(7)}, true, logger, 113, 7}, // other integer types
        {"ZLQ_CW", {quint32(113)}, false, 0, 0, 0},                  // malformed: one argument
        {"ZLQ_CW", {QStringLiteral("x"), QStringLiteral("y")}, false, 0, 0, 0},
        {"ZLQ_CW", {QStringLiteral("113"), QStringLiteral("10")}, false, 0, 0, 0}, // digits, but text
        {"ZLQ_CW", {quint32(113), qint32(10), qint32(0)}, false, 0, 0, 0},
        {"Never_Registered_Here", {quint32(1), qint32(2)}, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        form().received.clear();
        peer.Send(c.member, c.args);
        Barrier(peer.bus);
        if (c.delivered) {
            ASSERT_TRUE(PumpUntil([&] { return !form().received.empty(); })) << c.member.toStdString();
            EXPECT_EQ(form().received[0].Msg, c.msg);
            EXPECT_EQ(form().received[0].WParam, c.wParam);
            EXPECT_EQ(form().received[0].LParam, c.lParam);
        }
        // For a delivered case this catches a duplicate; for a dropped one it gives an unwanted
        // message time to show up before the count is checked.
        PumpFor(50);
        EXPECT_EQ(form().received.size(), c.delivered ? 1u : 0u) << c.member.toStdString();
    }
}

TEST_F(BroadcastTest, AHugeSignalIsDroppedAndTheBusKeepsServing)
{
    // Larger than what a connection buffers unread (63 MiB): reading pauses until it is freed.
    Peer peer("peer-huge");
    // 70,000,000 letters exceed 63 MiB (66,060,288 bytes). The argument count is right, so it is
    // the text in the first place that makes the signal malformed.
    peer.Send("ZLQ_CW", {QString(70'000'000, QLatin1Char('A')), qint32(5)});
    // Sent on the same connection, so it arrives after the huge one: finding it first in the form
    // shows that the huge one left no message.
    peer.Send("ZLQ_CW", {quint32(116), qint32(3)});
    Barrier(peer.bus);
    ASSERT_TRUE(PumpUntil([&] { return !form().received.empty(); }, std::chrono::seconds(60)))
        << "the broadcast after the huge one arrives";
    EXPECT_EQ(form().received[0].WParam, 116u);
    EXPECT_EQ(form().received[0].LParam, 3);
    peer.Send("ZLQ_CW", {quint32(114), qint32(4)});
    ASSERT_TRUE(PumpUntil([&] { return form().received.size() == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(form().received[1].WParam, 114u);
    EXPECT_TRUE(
        QDBusConnection::sessionBus().interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus")).isValid())
        << "the process's connection still gets answers";
}

TEST_F(BroadcastTest, OwnBroadcastReachesOthersOnTheBusAndOwnWindowOnce)
{
    Peer peer("peer-listen");
    peer.Listen("Ruvelt_Message");
    ASSERT_TRUE(PostMessage(HWND_BROADCAST, keyer, 0x0483, 4));
    // Waits for both sides, since the order in which the peer and the form get theirs is not
    // fixed.
    ASSERT_TRUE(PumpUntil([&] { return !peer.received.empty() && !form().received.empty(); }));
    const QDBusMessage& m = peer.received[0];
    EXPECT_EQ(m.member(), "Ruvelt_Message");
    EXPECT_EQ(m.path(), BroadcastPath);
    EXPECT_EQ(m.signature(), "ui");
    EXPECT_EQ(m.arguments()[0].toUInt(), 0x0483u);
    EXPECT_EQ(m.arguments()[1].toInt(), 4);
    PumpFor(100);
    ASSERT_EQ(form().received.size(), 1u) << "the bus echo is not delivered a second time";
    EXPECT_EQ(form().received[0].Msg, keyer);
    EXPECT_EQ(form().received[0].WParam, 0x0483u);
    EXPECT_EQ(form().received[0].LParam, 4);
}

TEST_F(BroadcastTest, WindowsThatStopReceivingGetNothing)
{
    Peer peer("peer-stop");
    // TearDown stops the same handle once more, so a second call must do no harm.
    StopReceivingBroadcasts(form().Handle());
    peer.Send("ZLQ_CW", {quint32(116), qint32(0)});
    Barrier(peer.bus);
    PostMessage(HWND_BROADCAST, logger, 1, 0);
    PumpFor(100);
    EXPECT_TRUE(form().received.empty());
    // A message to one window still goes to it.
    ASSERT_TRUE(PostMessage(form().Handle(), logger, 5, 6));
    ASSERT_TRUE(PumpUntil([&] { return !form().received.empty(); }));
    EXPECT_EQ(form().received[0].WParam, 5u);
}

#include "Broadcast_test.moc"
