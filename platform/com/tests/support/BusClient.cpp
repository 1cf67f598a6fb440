// A client program of an automation server, for tests that need one in another process. It takes
// one command per line on stdin and answers each with one line on stdout, "ok" or "error", then
// the values, tab-separated; events of listened objects arrive as lines "event", path, member,
// values. Text values are written with \\, \t, \r and \n escaped.
//
//   create                                 the factory's CreateInstance; ok <path>
//   createmany <n> <k>                     n objects over k new connections of this process, without
//                                          waiting for each; ok <n>, or the first error
//   call <path> <interface.member> [args]  args: i:<int32> u:<uint32> s:<text> a:<n> (n letters A)
//   signal <path> <interface.member> [args] sends it to everyone; ok once it has gone out
//   send <path> <interface.member> [args]   the call without waiting for its answer; ok once it has gone out
//   listen <path> <interface>              every signal of that interface from the object
//   own <name>                             takes a bus name, as a server of it would
//   quit
//
// Argument 1 is the server's bus name ("-" to listen to signals of any sender), argument 2 its
// factory path.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QSocketNotifier>
#include <QVariant>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

QString Service;
QString FactoryPath;

std::string Escaped(const QString& text)
{
    std::string out;
    for (char c : text.toStdString()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Values(const QList<QVariant>& args)
{
    std::string out;
    for (const QVariant& a : args) {
        out += '\t';
        if (a.canConvert<QDBusObjectPath>() && a.metaType() == QMetaType::fromType<QDBusObjectPath>())
            out += qvariant_cast<QDBusObjectPath>(a).path().toStdString();
        else
            out += Escaped(a.toString());
    }
    return out;
}

void Print(const std::string& line)
{
    std::cout << line << std::endl;
}

void Answer(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        Print("error\t" + reply.errorName().toStdString() + "\t" + Escaped(reply.errorMessage()));
    else
        Print("ok" + Values(reply.arguments()));
}

QVariant Argument(const QString& word)
{
    const QString value = word.mid(2);
    if (word.startsWith(QLatin1String("i:")))
        return QVariant::fromValue(qint32(value.toInt()));
    if (word.startsWith(QLatin1String("u:")))
        return QVariant::fromValue(quint32(value.toUInt()));
    if (word.startsWith(QLatin1String("a:")))
        return QString(value.toInt(), QLatin1Char('A'));
    return value;
}

QList<QVariant> Arguments(const QStringList& words, int first)
{
    QList<QVariant> args;
    for (int i = first; i < words.size(); ++i)
        args << Argument(words[i]);
    return args;
}

class Listener : public QObject {
    Q_OBJECT
public slots:
    void OnSignal(const QDBusMessage& m)
    {
        Print("event\t" + m.path().toStdString() + "\t" + m.member().toStdString() + Values(m.arguments()));
    }
};

Listener* TheListener = nullptr;
int ExtraConnections = 0;

QDBusMessage CreateCall()
{
    return QDBusMessage::createMethodCall(Service, FactoryPath, QStringLiteral("local.Com.ClassFactory"),
                                          QStringLiteral("CreateInstance"));
}

// The connections stay until the process ends.
void CreateMany(int count, int connections)
{
    std::vector<QDBusConnection> buses;
    for (int i = 0; i < connections; ++i)
        buses.push_back(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                      QStringLiteral("extra-%1").arg(ExtraConnections++)));
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < count && !buses.empty(); ++i)
        calls.push_back(buses[static_cast<std::size_t>(i % connections)].asyncCall(CreateCall(), 600'000));
    for (auto& call : calls) {
        call.waitForFinished();
        if (call.isError()) {
            Answer(call.reply());
            return;
        }
    }
    Print("ok\t" + std::to_string(calls.size()));
}

// "path interface.member args...": a method call to the service, or a signal.
QDBusMessage Message(QDBusMessage::MessageType type, const QStringList& words)
{
    const int dot = words[2].lastIndexOf(QLatin1Char('.'));
    const QString interface = words[2].left(dot), member = words[2].mid(dot + 1);
    auto m = type == QDBusMessage::SignalMessage ? QDBusMessage::createSignal(words[1], interface, member)
                                                 : QDBusMessage::createMethodCall(Service, words[1], interface, member);
    m.setArguments(Arguments(words, 3));
    return m;
}

// Sends without waiting for an answer, then a round trip: the bus has taken the message.
void SendOnly(QDBusConnection& bus, const QDBusMessage& m)
{
    const bool sent = bus.send(m);
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/"),
                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    Print(sent ? "ok" : "error\tsend\tnot sent");
}

void Run(const QString& line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString& command = words[0];
    if (command == QLatin1String("quit")) {
        QCoreApplication::quit();
    } else if (command == QLatin1String("create")) {
        Answer(bus.call(CreateCall()));
    } else if (command == QLatin1String("createmany") && words.size() == 3) {
        CreateMany(words[1].toInt(), words[2].toInt());
    } else if (command == QLatin1String("call") && words.size() >= 3) {
        Answer(bus.call(Message(QDBusMessage::MethodCallMessage, words)));
    } else if (command == QLatin1String("send") && words.size() >= 3) {
        SendOnly(bus, Message(QDBusMessage::MethodCallMessage, words));
    } else if (command == QLatin1String("signal") && words.size() >= 3) {
        SendOnly(bus, Message(QDBusMessage::SignalMessage, words));
    } else if (command == QLatin1String("own") && words.size() == 2) {
        Print(bus.registerService(words[1]) ? "ok" : "error\tname\ttaken");
    } else if (command == QLatin1String("listen") && words.size() == 3) {
        const QString sender = Service == QLatin1String("-") ? QString() : Service;
        bus.connect(sender, words[1], words[2], QString(), TheListener, SLOT(OnSignal(QDBusMessage)));
        Print("ok");
    } else {
        Print("error\tusage\t" + line.toStdString());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: bus-client <service> <factory path>\n";
        return 2;
    }
    Service = QString::fromLocal8Bit(argv[1]);
    FactoryPath = QString::fromLocal8Bit(argv[2]);
    Listener listener;
    TheListener = &listener;
    QSocketNotifier input(0, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            Run(QString::fromStdString(pending.substr(0, eol)));
            pending.erase(0, eol + 1);
        }
    });
    return app.exec();
}

#include "BusClient.moc"
