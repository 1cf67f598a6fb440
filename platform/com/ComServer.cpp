/*
 * Publishes one class of objects on the session bus: a factory path that creates them and a path
 * below it for each object. A message enters through BusNode, goes to Impl::Handle and from there
 * to the factory, its properties or the object; calls of the class's own methods wait in Waiting
 * until SetReady, and again while the program holds its input. An object belongs to the connection
 * that created it and goes when that connection releases it or leaves the bus. Objects owns the
 * objects while ObjectsOf and Leaving only point at them, so they must change together. Register
 * has to succeed first, as it makes the node and the watcher that the handlers rely on. The
 * functions at the end write and remove the service file from which the bus starts the program.
 */
#include "platform/com/ComServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QEvent>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventHandOver.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Profile.h"
#include "platform/win/System.h"

namespace com {
namespace {

constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* IntrospectableInterface = "org.freedesktop.DBus.Introspectable";
// How often calls waiting for the server look whether a box has begun to wait for the user.
constexpr int WaitCheckMs = 100;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}
QDBusConnection Bus()
{
    return QDBusConnection::sessionBus();
}

// The codes are D-Bus type letters. A new TValueType needs its case here and in FromArguments, and
// its conversion in ToVariant, or the declared signature and the values sent will disagree.
char SignatureOf(TValueType t)
{
    switch (t) {
    case TValueType::Long: return 'i';
    case TValueType::ULong: return 'u';
    case TValueType::BStr: return 's';
    }
    return 'v';
}

// Long followed by BStr gives "is". An empty list gives an empty string, which is also the
// signature of a message without arguments, so CallMethod can compare the two directly.
QString SignatureOf(const std::vector<TParamInfo>& params)
{
    QString sig;
    for (const auto& p : params)
        sig += QLatin1Char(SignatureOf(p.Type));
    return sig;
}

// The type held by the QVariant decides the type on the wire: qint32 travels as "i", quint32 as
// "u" and QString as "s", matching SignatureOf.
QVariant ToVariant(const TValue& v)
{
    if (const auto* i = std::get_if<int32_t>(&v))
        return QVariant::fromValue(qint32(*i));
    if (const auto* u = std::get_if<uint32_t>(&v))
        return QVariant::fromValue(quint32(*u));
    return QVariant(QString::fromUtf8(std::get<WideString>(v).Utf8));
}

// The arguments have the declared signature (checked by the caller).
TValues FromArguments(const QList<QVariant>& args, const std::vector<TParamInfo>& params)
{
    TValues values;
    // The loop is bounded by params, not args, so a message with fewer arguments than declared
    // must never get this far; the signature comparison in CallMethod sees to that.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const QVariant& a = args[static_cast<int>(i)];
        switch (params[i].Type) {
        case TValueType::Long: values.emplace_back(int32_t(a.toInt())); break;
        case TValueType::ULong: values.emplace_back(uint32_t(a.toUInt())); break;
        case TValueType::BStr: values.emplace_back(WideString{a.toString().toStdString()}); break;
        }
    }
    return values;
}

void AppendArgs(QString& xml, const std::vector<TParamInfo>& params, const char* direction)
{
    for (const auto& p : params) {
        xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\"").arg(QLatin1String(p.Name)).arg(SignatureOf(p.Type));
        // Events pass a null direction, because the arguments of a signal only go outward; method
        // arguments need "in" or "out" to be told apart.
        if (direction)
            xml += QStringLiteral(" direction=\"%1\"").arg(QLatin1String(direction));
        xml += QStringLiteral("/>\n");
    }
}

QString MethodXml(const char* name, const std::vector<TParamInfo>& in, const std::vector<TParamInfo>& out)
{
    QString xml = QStringLiteral("    <method name=\"%1\">\n").arg(QLatin1String(name));
    AppendArgs(xml, in, "in");
    AppendArgs(xml, out, "out");
    return xml + QStringLiteral("    </method>\n");
}

// Held calls are let go on the bus connection's own thread, where an event of this type is
// freed: the last reference to a message that filled what a connection buffers unread (63 MiB),
// dropped on another thread, would resume the connection's reading from there, which Qt's socket
// notifier refuses, and the connection would never read again.
class TLetGoEvent : public QEvent {
public:
    explicit TLetGoEvent(std::vector<QDBusMessage> messages) : QEvent(Type()), Messages(std::move(messages)) {}
    // Freed on the bus thread, which Qt handed the event to.
    ~TLetGoEvent() override { vcl::TakeOverEvent(this); }

private:
    static QEvent::Type Type()
    {
        // registerEventType hands out a new number at each call, so the static keeps one number
        // for all events of this class.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    std::vector<QDBusMessage> Messages;
};

// Callers must move in their last references, since a copy kept elsewhere would still be freed on
// the caller's thread. The bus interface serves only as a receiver that lives on the right thread.
// Without an interface nothing is posted and the messages are freed here.
void LetGoOnBusThread(std::vector<QDBusMessage> messages)
{
    if (QDBusConnectionInterface* bus = Bus().interface()) {
        auto* event = new TLetGoEvent(std::move(messages));
        // This has to come before postEvent: once posted, the event belongs to Qt and the other
        // thread may already have freed it.
        vcl::HandOverEvent(event);
        QCoreApplication::postEvent(bus, event);
    }
}

const std::vector<TParamInfo> NoParams;
const std::vector<TParamInfo> CookieParam = {{"Cookie", TValueType::ULong}};

std::string DataHome()
{
    // Only an absolute path counts. With the variable unset, empty or relative, the folder below
    // the home folder is used.
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/')
        return d;
    return win::HomeFolder() + "/.local/share";
}

// An Exec line the bus splits back into these words.
std::string QuotedWord(const std::string& word)
{
    if (word.find_first_of(" \t\"'\\$`") == std::string::npos)
        return word;
    std::string out = "'";
    // Nothing is special inside single quotes but the quote itself, so each one closes the
    // quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void ReloadBusConfig()
{
    // Registration runs before (and without) the application; the bus needs one.
    std::unique_ptr<QCoreApplication> application;
    int argc = 1;
    char name[] = "registration";
    char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);
    // Without a bus there is nothing to reload; the service file is already written or removed by
    // now, so the registration still stands.
    if (!Bus().isConnected())
        return;
    // The call blocks until the bus answers, so it is finished before a temporary application goes
    // away. Its result is not looked at: a failed reload does not fail the registration.
    Bus().call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                              QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
}

} // namespace

// --- the objects' events ---

void TComObject::FireEvent(int dispId, const TValues& args)
{
    // FInfo is set only after Create returns, so an event fired while the object is being
    // constructed reaches nobody.
    if (!FInfo || FSinks.empty())
        return;
    const TMethodInfo* event = nullptr;
    for (const auto& e : FInfo->Events)
        if (e.DispId == dispId)
            event = &e;
    if (!event)
        return;
    QList<QVariant> arguments;
    for (const auto& a : args)
        arguments << ToVariant(a);
    // One signal goes out per sink, addressed to that sink's connection alone. A client that
    // called Advise twice therefore gets the event twice.
    for (const auto& sink : FSinks) {
        auto signal = QDBusMessage::createTargetedSignal(Q(sink.Connection), Q(FPath), Q(FInfo->EventInterface),
                                                         QLatin1String(event->Name));
        signal.setArguments(arguments);
        Bus().send(signal);
    }
}

// --- the factory ---

class BusNode;

// Each object in Objects also stands in one list of plain pointers: its client's list in ObjectsOf
// or, once the client has gone, a list in Leaving. Taking an object out of one place without the
// other leaves a dangling pointer or an object that is never released.
struct TClassFactory::Impl {
    TTypeInfo Info;
    TCreate Create;
    TClassFactory* Owner = nullptr;
    QString FactoryPath;
    // By path. Shared so that an object released while one of its own calls runs lives to the
    // call's end.
    std::unordered_map<std::string, std::shared_ptr<TComObject>> Objects;
    // Each client connection's objects (an object's FIndex is its place), so that releasing one, or
    // all of a client that went, costs the same whatever other clients hold.
    std::unordered_map<std::string, std::vector<TComObject*>> ObjectsOf;
    // The objects of clients that went, released a slice per turn of the event loop: windows and
    // decoding go on while a client's many objects go.
    std::deque<std::vector<TComObject*>> Leaving;
    // True while a slice is queued, so that several clients leaving together share one chain of
    // slices.
    bool SliceDue = false;
    // Only counts up, so a path is not used again: a late call to a released object fails instead
    // of reaching a newer one.
    uint64_t NextNumber = 1;
    bool Registered = false;
    bool Ready = false;
    // Calls held until the server is ready, or until the program's input hold ends.
    std::vector<QDBusMessage> Waiting;
    // True while a callback for the end of the input hold is outstanding; further held calls then
    // just join Waiting.
    bool LetInAfterHold = false;
    // Gone with the factory: what waits for the input hold's end then does nothing.
    std::shared_ptr<int> Alive = std::make_shared<int>(0);
    QTimer WaitCheck;
    std::unique_ptr<BusNode> Node;
    std::unique_ptr<QDBusServiceWatcher> Clients;

    bool Handle(const QDBusMessage& m);
    void HandleFactory(const QDBusMessage& m);
    void HandleObject(const QDBusMessage& m, const std::shared_ptr<TComObject>& object);
    void CallMethod(const QDBusMessage& m, TComObject& object);
    void HandleProperties(const QDBusMessage& m);
    void Hold(const QDBusMessage& m);
    void LetHeldIn();
    void RefuseWaitingWhileTheUserIsAsked();
    void Release(const std::string& path);
    void ClientGone(const QString& connection);
    void ReleaseLeavingSlice();
    void ForgetClient(std::string connection);
    void AfterRelease();
    QString Introspect(const QString& path) const;
    static void Reply(const QDBusMessage& m, const QList<QVariant>& results = {})
    {
        Bus().send(m.createReply(results));
    }
    static void Fail(const QDBusMessage& m, const QString& name, const QString& text)
    {
        Bus().send(m.createErrorReply(name, text));
    }
};

// Passes the connection's requests on to the factory's Impl, which owns this node, so the
// reference stays valid for the node's life. Returning false from handleMessage tells Qt that the
// message was not handled here.
class BusNode : public QDBusVirtualObject {
public:
    explicit BusNode(TClassFactory::Impl& f) : F(f) {}
    QString introspect(const QString& path) const override { return F.Introspect(path); }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override { return F.Handle(m); }

private:
    TClassFactory::Impl& F;
};

bool TClassFactory::Impl::Handle(const QDBusMessage& m)
{
    if (m.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (m.interface() == QLatin1String(IntrospectableInterface))
        return false; // the connection builds it from introspect()
    if (m.path() == FactoryPath) {
        if (m.interface() == QLatin1String(PropertiesInterface))
            HandleProperties(m);
        else
            HandleFactory(m);
        return true;
    }
    const auto it = Objects.find(m.path().toStdString());
    if (it == Objects.end()) {
        Fail(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), QStringLiteral("No such object"));
        return true;
    }
    // The service of a received message is the sender's unique connection name, filled in by the
    // bus. Knowing another client's object path is thus not enough to call, release or advise that
    // object.
    if (Q(it->second->FClient) != m.service()) {
        Fail(m, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
             QStringLiteral("The object belongs to another client"));
        return true;
    }
    const std::shared_ptr<TComObject> object = it->second; // kept through a release inside the call
    HandleObject(m, object);
    return true;
}

void TClassFactory::Impl::HandleFactory(const QDBusMessage& m)
{
    // D-Bus lets a caller leave the interface out, so an empty one is accepted as well as the
    // factory's own.
    if (m.member() != QLatin1String("CreateInstance") || !m.signature().isEmpty() ||
        !(m.interface().isEmpty() || m.interface() == QLatin1String(FactoryInterface))) {
        Fail(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("No such method"));
        return;
    }
    const QString client = m.service();
    const auto held = ObjectsOf.find(client.toStdString());
    const bool newClient = held == ObjectsOf.end();
    // The count is taken before the new object is added: with a limit of 10, a client holding 9
    // may create one more, and a client holding 10 is refused. A new client holds none, so it is
    // not checked.
    if (!newClient && held->second.size() >= static_cast<std::size_t>(Info.MaxObjectsPerClient)) {
        Fail(m, QLatin1String(ObjectLimitError),
             QStringLiteral("This connection holds %1 objects, the most it may: release one first")
                 .arg(Info.MaxObjectsPerClient));
        return;
    }
    std::shared_ptr<TComObject> object;
    try {
        // Create runs before anything is recorded, so when it throws there is no path, list entry
        // or watch to undo.
        object = Create();
    } catch (const std::exception& e) {
        Fail(m, Q(Info.ProgId + ".Exception"), QString::fromLocal8Bit(e.what()));
        return;
    }
    // Gives for example "/Name/1" for the first object of a class named Name; Introspect cuts the
    // prefix off again to list the children.
    const QString path = FactoryPath + QLatin1Char('/') + QString::number(NextNumber++);
    object->FInfo = &Info;
    object->FPath = path.toStdString();
    object->FClient = client.toStdString();
    std::vector<TComObject*>& own = ObjectsOf[object->FClient];
    // The size before push_back is the place the object is about to take, 0 for a client's first.
    // Release depends on this index being right.
    object->FIndex = own.size();
    own.push_back(object.get());
    Objects.emplace(object->FPath, object);
    if (newClient) {
        Clients->addWatchedService(client);
        // A client that left before the watch began is never announced as leaving; once it has
        // begun, the bus announces the client's end after everything the client sent.
        if (!Bus().interface()->isServiceRegistered(client).value()) {
            // The client is gone, so no reply is sent; its object is queued for release like those
            // of a client that leaves later.
            ClientGone(client);
            return;
        }
    }
    Reply(m, {QVariant::fromValue(QDBusObjectPath(path))});
}

void TClassFactory::Impl::HandleObject(const QDBusMessage& m, const std::shared_ptr<TComObject>& object)
{
    // Release, Advise and Unadvise are answered at once, even before the server is ready or during
    // an input hold. With a signature other than the expected one they fall through and are
    // treated as calls of the class's own methods.
    const QString member = m.member();
    const bool own = m.interface() == QLatin1String(ObjectInterface) || m.interface().isEmpty();
    if (own && member == QLatin1String("Release") && m.signature().isEmpty()) {
        // The reply goes out first because Release may run OnLastRelease, and what that does to
        // the program is up to its owner.
        Reply(m);
        Release(m.path().toStdString());
        return;
    }
    if (own && member == QLatin1String("Advise") && m.signature().isEmpty()) {
        if (object->SinkCount() >= Info.MaxSinks) {
            Fail(m, QLatin1String(AdviseLimitError), QStringLiteral("The object takes no more sinks"));
            return;
        }
        const uint32_t cookie = object->FNextCookie++;
        object->FSinks.push_back({cookie, m.service().toStdString()});
        Reply(m, {QVariant::fromValue(quint32(cookie))});
        return;
    }
    if (own && member == QLatin1String("Unadvise") && m.signature() == QLatin1String("u")) {
        const uint32_t cookie = m.arguments().value(0).toUInt();
        auto& sinks = object->FSinks;
        const auto before = sinks.size();
        std::erase_if(sinks, [cookie](const TComObject::Sink& s) { return s.Cookie == cookie; });
        // An unchanged size means that no sink had this cookie, for instance because it was
        // already unadvised.
        if (sinks.size() == before)
            Fail(m, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("No such cookie"));
        else
            Reply(m);
        return;
    }
    // A call made while the program holds its input (a block of sound in its middle) waits for the
    // hold's end, as the user's keys do.
    if (!Ready || (vcl::Application && vcl::Application->InputHeld())) {
        Hold(m);
        return;
    }
    CallMethod(m, *object);
}

void TClassFactory::Impl::Hold(const QDBusMessage& m)
{
    // Tells Qt that the answer comes later. From here on the message must end in a Reply or a
    // Fail, or its caller waits until its own timeout.
    m.setDelayedReply(true);
    Waiting.push_back(m);
    // When the server is ready, the only reason to be here is the input hold, and its end lets the
    // calls in. The timer below is only for the time before readiness.
    if (Ready) {
        if (!std::exchange(LetInAfterHold, true))
            vcl::Application->AfterInputHold([this, alive = std::weak_ptr<int>(Alive)] {
                if (alive.expired())
                    return;
                // Cleared before the calls run, because one of them may start a new hold; calls
                // held during that one must ask for a callback of their own.
                LetInAfterHold = false;
                LetHeldIn();
            });
        return;
    }
    // Checked at once so that a call arriving while a box is already open is refused without
    // waiting for the timer. The refusal empties Waiting, and then the timer need not run.
    // Starting a running timer begins its interval anew, which loses nothing, as every call held
    // before readiness makes this check itself.
    RefuseWaitingWhileTheUserIsAsked();
    if (!Waiting.empty())
        WaitCheck.start();
}

void TClassFactory::Impl::LetHeldIn()
{
    // Waiting is emptied before the first call runs. A call may let further messages in, and those
    // then go to a fresh list instead of changing the one being walked.
    std::vector<QDBusMessage> held = std::exchange(Waiting, {});
    for (const QDBusMessage& m : held) {
        // Looked up again because the object may have been released while its call waited, or by
        // an earlier call of this batch. The shared pointer taken below keeps it alive through its
        // own call.
        const auto it = Objects.find(m.path().toStdString());
        if (it == Objects.end())
            Fail(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), QStringLiteral("No such object"));
        else if (const std::shared_ptr<TComObject> object = it->second)
            CallMethod(m, *object);
    }
    LetGoOnBusThread(std::move(held));
}

// The readiness waits for the user, who may be away: the clients hear why instead of nothing.
void TClassFactory::Impl::RefuseWaitingWhileTheUserIsAsked()
{
    if (!vcl::WaitingForUser())
        return;
    // Waiting is about to be empty; the next call held before readiness starts the timer again.
    WaitCheck.stop();
    std::vector<QDBusMessage> held = std::exchange(Waiting, {});
    for (const QDBusMessage& m : held)
        Fail(m, QLatin1String(WaitingForOperatorError),
             QStringLiteral("The program is waiting for its operator to answer a message; try again later"));
    LetGoOnBusThread(std::move(held));
}

void TClassFactory::Impl::CallMethod(const QDBusMessage& m, TComObject& object)
{
    const bool ours = m.interface().isEmpty() || m.interface() == Q(Info.Interface);
    const TMethodInfo* method = nullptr;
    for (const auto& candidate : Info.Methods)
        if (ours && m.member() == QLatin1String(candidate.Name))
            method = &candidate;
    if (!method) {
        Fail(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("No such method"));
        return;
    }
    // The match is exact, with nothing converted: a method declared with "i" refuses a "u".
    // FromArguments relies on this for both the number and the types of the arguments.
    if (m.signature() != SignatureOf(method->In)) {
        Fail(m, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
             QStringLiteral("%1 takes (%2)").arg(QLatin1String(method->Name), SignatureOf(method->In)));
        return;
    }
    try {
        // The results are sent as Invoke returns them and are not compared with the method's
        // declared Out, so Invoke has to keep to that declaration itself.
        const TValues results = object.Invoke(method->DispId, FromArguments(m.arguments(), method->In));
        QList<QVariant> out;
        for (const auto& r : results)
            out << ToVariant(r);
        Reply(m, out);
    } catch (const std::exception& e) {
        // An exception from the object becomes an error reply, so the client gets an answer and
        // the exception does not travel on into Qt's message delivery.
        Fail(m, Q(Info.ProgId + ".Exception"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Fail(m, Q(Info.ProgId + ".Exception"), QStringLiteral("Unknown exception"));
    }
}

void TClassFactory::Impl::HandleProperties(const QDBusMessage& m)
{
    const auto args = m.arguments();
    const bool ours = !args.isEmpty() && args[0].toString() == QLatin1String(FactoryInterface);
    // Get must return a D-Bus variant, hence the QDBusVariant. GetAll returns a map whose values
    // Qt wraps as variants itself, so it takes the plain string.
    const QVariant version = QVariant::fromValue(QDBusVariant(Q(Info.Version)));
    // The order of the tests matters: only after the signature "ss" has matched is there sure to
    // be an args[1] to read.
    if (m.member() == QLatin1String("Get") && m.signature() == QLatin1String("ss") && ours &&
        args[1].toString() == QLatin1String("Version")) {
        Reply(m, {version});
    } else if (m.member() == QLatin1String("GetAll") && m.signature() == QLatin1String("s")) {
        QVariantMap all;
        // Asking for the properties of another interface is not an error; the reply is an empty
        // map.
        if (ours)
            all.insert(QStringLiteral("Version"), Q(Info.Version));
        Reply(m, {all});
    } else if (m.member() == QLatin1String("Set")) {
        Fail(m, QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"), QStringLiteral("Read-only"));
    } else {
        Fail(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), QStringLiteral("No such property"));
    }
}

void TClassFactory::Impl::Release(const std::string& path)
{
    const auto it = Objects.find(path);
    if (it == Objects.end())
        return;
    TComObject& object = *it->second;
    const auto held = ObjectsOf.find(object.FClient);
    if (held == ObjectsOf.end())
        return; // its client went: it goes with the client's others
    std::vector<TComObject*>& own = held->second;
    // The last object takes the freed place, so nothing has to be shifted. Releasing A from A, B,
    // C moves C to place 0 and leaves C, B. If the object is itself the last one, both assignments
    // change nothing.
    own[object.FIndex] = own.back();
    own[object.FIndex]->FIndex = object.FIndex;
    own.pop_back();
    if (own.empty())
        ForgetClient(object.FClient);
    // Comes after the last use of object, which refers into the entry erased here. When a client's
    // call led here, Handle's shared pointer still keeps the object alive until that call returns.
    Objects.erase(it);
    AfterRelease();
}

void TClassFactory::Impl::ClientGone(const QString& connection)
{
    const auto held = ObjectsOf.find(connection.toStdString());
    // Nothing to do for a client that holds no objects, which includes one already dealt with: a
    // second announcement finds no entry.
    if (held == ObjectsOf.end())
        return;
    // The list has to be moved out before ForgetClient erases its entry. The objects stay in
    // Objects until their slice comes.
    Leaving.push_back(std::move(held->second));
    ForgetClient(held->first);
    // Clients is the timer's context object, so destroying the watcher in the factory's destructor
    // also cancels a queued slice, which would otherwise use a dead Impl.
    if (!std::exchange(SliceDue, true))
        QTimer::singleShot(0, Clients.get(), [this] { ReleaseLeavingSlice(); });
}

void TClassFactory::Impl::ReleaseLeavingSlice()
{
    constexpr int SliceObjects = 1000; // about a millisecond
    SliceDue = false;
    // A client that left 2500 objects takes three turns: 1000, 1000 and 500. One slice may also
    // span the lists of several clients.
    for (int n = 0; n < SliceObjects && !Leaving.empty(); ++n) {
        std::vector<TComObject*>& objects = Leaving.front();
        // The result of find is used unchecked because an object in Leaving is always still in
        // Objects: Release returns early when the object's client has no entry in ObjectsOf.
        Objects.erase(Objects.find(objects.back()->FPath));
        objects.pop_back();
        if (objects.empty())
            Leaving.pop_front();
    }
    if (!Leaving.empty()) {
        SliceDue = true;
        QTimer::singleShot(0, Clients.get(), [this] { ReleaseLeavingSlice(); });
    }
    AfterRelease();
}

void TClassFactory::Impl::ForgetClient(std::string connection) // a copy: the entry holds the key
{
    ObjectsOf.erase(connection);
    Clients->removeWatchedService(Q(connection));
}

void TClassFactory::Impl::AfterRelease()
{
    // Objects still waiting in Leaving count too, so OnLastRelease runs only after the last slice,
    // not when the client goes. The callback may be left unset.
    if (Objects.empty() && Owner->OnLastRelease)
        Owner->OnLastRelease();
}

QString TClassFactory::Impl::Introspect(const QString& path) const
{
    QString xml;
    if (path == FactoryPath) {
        xml += QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(FactoryInterface));
        xml += QStringLiteral("    <method name=\"CreateInstance\">\n"
                              "      <arg name=\"Object\" type=\"o\" direction=\"out\"/>\n    </method>\n"
                              "    <property name=\"Version\" type=\"s\" access=\"read\"/>\n  </interface>\n");
        // Child nodes are named relative to the factory: "/Name/7" is listed as "7".
        for (const auto& [p, o] : Objects)
            xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(Q(p).mid(FactoryPath.size() + 1));
        return xml;
    }
    // An unknown path yields an empty description rather than an error.
    if (!Objects.count(path.toStdString()))
        return xml;
    xml += QStringLiteral("  <interface name=\"%1\">\n").arg(Q(Info.Interface));
    for (const auto& m : Info.Methods)
        xml += MethodXml(m.Name, m.In, m.Out);
    xml += QStringLiteral("  </interface>\n  <interface name=\"%1\">\n").arg(Q(Info.EventInterface));
    for (const auto& e : Info.Events) {
        xml += QStringLiteral("    <signal name=\"%1\">\n").arg(QLatin1String(e.Name));
        AppendArgs(xml, e.In, nullptr);
        xml += QStringLiteral("    </signal>\n");
    }
    xml += QStringLiteral("  </interface>\n  <interface name=\"%1\">\n").arg(QLatin1String(ObjectInterface));
    xml += MethodXml("Release", NoParams, NoParams) + MethodXml("Advise", NoParams, CookieParam) +
           MethodXml("Unadvise", CookieParam, NoParams);
    return xml + QStringLiteral("  </interface>\n");
}

TClassFactory::TClassFactory(TTypeInfo info, TCreate create) : P(std::make_unique<Impl>())
{
    P->Info = std::move(info);
    P->Create = std::move(create);
    P->Owner = this;
    // Reads P->Info, not the parameter info, which has been moved from by now.
    P->FactoryPath = QLatin1Char('/') + Q(P->Info.ClassName);
    P->WaitCheck.setInterval(WaitCheckMs);
    // The plain pointer is sound because the timer is a member of the same Impl, so the connection
    // ends together with it.
    QObject::connect(&P->WaitCheck, &QTimer::timeout, [impl = P.get()] { impl->RefuseWaitingWhileTheUserIsAsked(); });
}

TClassFactory::~TClassFactory()
{
    // The path and the name go first, so that no new call is directed at objects that are being
    // taken down.
    if (P->Registered) {
        Bus().unregisterObject(P->FactoryPath, QDBusConnection::UnregisterTree);
        Bus().unregisterService(Q(P->Info.ProgId));
    }
    // The lists of plain pointers go before the objects they point at. This does not pass through
    // AfterRelease, so destroying the factory does not run OnLastRelease.
    P->Leaving.clear();
    P->ObjectsOf.clear();
    P->Objects.clear();
    P->Clients.reset();
}

bool TClassFactory::Register()
{
    if (P->Registered)
        return true;
    if (!Bus().isConnected())
        return false;
    P->Node = std::make_unique<BusNode>(*P);
    // SubPath makes the one node answer for the factory and all paths below it, so objects need no
    // registration of their own.
    if (!Bus().registerVirtualObject(P->FactoryPath, P->Node.get(), QDBusConnection::SubPath))
        return false;
    // The name is taken after the path is in place, so that a client that sees the name appear
    // finds a factory behind it. If the name cannot be had, the path is withdrawn and Register may
    // be tried again.
    if (!Bus().registerService(Q(P->Info.ProgId))) {
        Bus().unregisterObject(P->FactoryPath, QDBusConnection::UnregisterTree);
        return false;
    }
    // Starts with no names to watch: HandleFactory adds a client with its first object, and
    // ForgetClient removes it when its last one goes.
    P->Clients = std::make_unique<QDBusServiceWatcher>(QString(), Bus(), QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(P->Clients.get(), &QDBusServiceWatcher::serviceUnregistered,
                     [impl = P.get()](const QString& name) { impl->ClientGone(name); });
    P->Registered = true;
    return true;
}

void TClassFactory::SetReady()
{
    if (P->Ready)
        return;
    // Set before the held calls run: a call arriving while they run is then no longer held for
    // readiness.
    P->Ready = true;
    P->WaitCheck.stop();
    P->LetHeldIn();
}

int TClassFactory::ObjectCount() const
{
    // Includes objects of clients that have gone until their slice releases them.
    return static_cast<int>(P->Objects.size());
}

// --- registration ---

std::string ServiceFilePath(const std::string& progId)
{
    return DataHome() + "/dbus-1/services/" + progId + ".service";
}

void RegisterServer(const std::string& progId, const std::vector<std::string>& commandLine)
{
    std::string exec;
    // The words "/opt/my app/run" and "-x" become '/opt/my app/run' -x, joined by a single space
    // with none in front.
    for (const auto& word : commandLine)
        exec += (exec.empty() ? "" : " ") + QuotedWord(word);
    const std::string file = ServiceFilePath(progId);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    // A folder that already exists sets no error, so registering again simply replaces the file.
    if (ec)
        throw std::runtime_error("Cannot create the folder of " + file + ": " + ec.message());
    try {
        win::WriteWholeFileAtomic(file, "[D-BUS Service]\nName=" + progId + "\nExec=" + exec + "\n");
    } catch (const win::EProfileError& e) {
        // Turned into the same type as the folder error, so that callers have one kind of
        // exception to catch.
        throw std::runtime_error(e.what());
    }
    ReloadBusConfig();
}

void UnregisterServer(const std::string& progId)
{
    const std::string file = ServiceFilePath(progId);
    std::error_code ec;
    // A file that is not there makes remove return false without an error, so unregistering a
    // server that was never registered succeeds. Only a real failure, such as a missing
    // permission, throws.
    if (!std::filesystem::remove(file, ec) && ec)
        throw std::runtime_error("Cannot remove " + file + ": " + ec.message());
    ReloadBusConfig();
}

} // namespace com
