#include "platform/com/Broadcast.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/win/Strings.h"

namespace com {
namespace {

// Numbers run from 0xC000 to 0xFFFF, the range Windows uses for registered messages.
constexpr win::UINT FirstRegistered = 0xC000;
constexpr win::UINT RegisteredCount = 0x4000;

// Listens on the session bus for the registered names and hands other processes' broadcasts
// to the receiving windows. It lives on the bus connection's own thread, so that every signal
// is taken apart and freed there and only its two integers cross to the UI thread: freeing a
// message on another thread may resume the connection's reading from that thread (after one that
// filled what a connection buffers unread, 63 MiB), which Qt's socket notifier refuses, and the
// connection would never read again.
class BusListener : public QObject {
    Q_OBJECT
public:
    void Listen(const std::string& name);

public slots:
    void OnSignal(const QDBusMessage& message);
};

// Access to every field is under mutex. The three maps are filled together in
// RegisterWindowMessage and never shrink, so a number stays valid for the life of the process.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, win::UINT> numberOfName; // lower-case name
    std::unordered_map<win::UINT, std::string> nameOfNumber; // as first registered
    std::unordered_map<std::string, win::UINT> numberOfSignal;
    std::set<win::HWND> receivers;
    std::vector<std::string> notListened; // registered before the application ran
    BusListener* listener = nullptr;
};

Registry& Reg()
{
    static Registry r;
    return r;
}

// FNV-1a over the lower-case name: stable across processes and builds.
win::UINT HashedNumber(const std::string& lower)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : lower) {
        h ^= c;
        h *= 16777619u;
    }
    // The remainder keeps the hash within the 0x4000 numbers that start at 0xC000.
    return FirstRegistered + h % RegisteredCount;
}

// Follows the D-Bus rule for member names: ASCII letters, digits and underscore, with no digit in
// front.
bool ValidMemberChar(unsigned char c, bool first)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (!first && c >= '0' && c <= '9');
}

QDBusConnection Bus()
{
    return QDBusConnection::sessionBus();
}

void PostToReceivers(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    std::set<win::HWND> receivers;
    {
        std::lock_guard lock(Reg().mutex);
        receivers = Reg().receivers;
    }
    for (win::HWND h : receivers)
        vcl::PostOutsideMessage(h, msg, wParam, lParam);
}

void BusListener::Listen(const std::string& name)
{
    // The empty service and path match any sender and any object; only interface and signal name
    // select.
    Bus().connect(QString(), QString(), QString::fromLatin1(BroadcastInterface),
                  QString::fromStdString(SignalNameOf(name)), this, SLOT(OnSignal(QDBusMessage)));
}

// wParam and lParam: two integers of any width.
bool IsBroadcastSignature(const QString& signature)
{
    const auto integer = [](QChar c) { return QStringView(u"ynqiuxt").contains(c); };
    return signature.size() == 2 && integer(signature[0]) && integer(signature[1]);
}

void BusListener::OnSignal(const QDBusMessage& message)
{
    // This process's own broadcasts were delivered here already, without the bus.
    if (message.service() == Bus().baseService() || !IsBroadcastSignature(message.signature()))
        return;
    bool okW = false, okL = false;
    const auto wParam = message.arguments()[0].toULongLong(&okW);
    const auto lParam = message.arguments()[1].toLongLong(&okL);
    if (!okW || !okL)
        return;
    win::UINT msg = 0;
    {
        std::lock_guard lock(Reg().mutex);
        const auto it = Reg().numberOfSignal.find(message.member().toStdString());
        if (it == Reg().numberOfSignal.end())
            return;
        msg = it->second;
    }
    PostToReceivers(msg, static_cast<win::WPARAM>(wParam), static_cast<win::LPARAM>(lParam));
}

// The bus needs the application's event loop; names registered before it are listened to later.
void ListenToRegisteredNames()
{
    if (!QCoreApplication::instance())
        return;
    QDBusConnectionInterface* connection = Bus().interface();
    if (!connection)
        return; // no bus: nothing would arrive
    std::vector<std::string> names;
    BusListener* listener = nullptr;
    {
        std::lock_guard lock(Reg().mutex);
        if (!Reg().listener) {
            Reg().listener = new BusListener; // lives for the process, as the registrations do
            Reg().listener->moveToThread(connection->thread());
        }
        listener = Reg().listener;
        names.swap(Reg().notListened);
    }
    for (const auto& name : names)
        listener->Listen(name);
}

} // namespace

// Other characters become an underscore and two hex digits: "My App" gives "My_20App", and "1a"
// gives "_31a" because a digit may not come first.
std::string SignalNameOf(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (ValidMemberChar(c, i == 0)) {
            out += static_cast<char>(c);
        } else {
            out += '_';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

win::UINT RegisterWindowMessage(const std::string& name)
{
    if (name.empty())
        return 0;
    // Names differing only in case share one number; the spelling registered first is kept for the
    // signal.
    const std::string lower = win::LowerCase(name);
    win::UINT number = 0;
    {
        std::lock_guard lock(Reg().mutex);
        Registry& r = Reg();
        if (const auto it = r.numberOfName.find(lower); it != r.numberOfName.end())
            return it->second;
        number = HashedNumber(lower);
        // On a collision the next number is tried, wrapping from 0xFFFF to 0xC000. The result then
        // depends on the order of registration.
        while (r.nameOfNumber.count(number))
            number = FirstRegistered + (number - FirstRegistered + 1) % RegisteredCount;
        r.numberOfName.emplace(lower, number);
        r.nameOfNumber.emplace(number, name);
        r.numberOfSignal.emplace(SignalNameOf(name), number);
        r.notListened.push_back(name);
    }
    // Must stay outside the block above: it locks the same mutex, which is not recursive.
    ListenToRegisteredNames();
    return number;
}

bool PostMessage(win::HWND handle, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (handle != HWND_BROADCAST)
        return vcl::PostMessage(handle, msg, wParam, lParam);
    PostToReceivers(msg, wParam, lParam);
    std::string name;
    {
        std::lock_guard lock(Reg().mutex);
        const auto it = Reg().nameOfNumber.find(msg);
        if (it == Reg().nameOfNumber.end())
            return true;
        name = it->second;
    }
    if (!QCoreApplication::instance() || !Bus().isConnected())
        return false;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(BroadcastPath), QString::fromLatin1(BroadcastInterface),
                                   QString::fromStdString(SignalNameOf(name)));
    signal << static_cast<quint32>(wParam) << static_cast<qint32>(lParam);
    return Bus().send(signal);
}

// Adding a window twice has no further effect. The call also connects names that were registered
// before the application existed.
void ReceiveBroadcasts(win::HWND window)
{
    {
        std::lock_guard lock(Reg().mutex);
        Reg().receivers.insert(window);
    }
    ListenToRegisteredNames();
}

void StopReceivingBroadcasts(win::HWND window)
{
    std::lock_guard lock(Reg().mutex);
    // Erasing a window that is not in the set does nothing.
    Reg().receivers.erase(window);
}

} // namespace com

#include "Broadcast.moc"
