#pragma once
// The automation server on the session bus.
//
// A class factory owns the well-known name (the class's ProgID) and the object path "/" + class
// name, interface FactoryInterface: CreateInstance() makes a new object per call and returns its
// path ("/" + class name + "/" + a number never used before in this process). An object answers
// the methods of its interface (arguments and results as the type information declares them),
// ObjectInterface's Release(), Advise() -> cookie and Unadvise(cookie), and fires its events as
// signals of the event interface sent to each advised sink's connection. Only the connection that
// created an object may call it, and one connection holds at most MaxObjectsPerClient of them
// (ObjectLimitError past that). An object dies by Release or when its client's connection goes
// away; a gone client's objects go a slice per turn of the event loop. The type information is what introspection
// shows; its version is the read-only property "Version" of the factory.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace com {

inline constexpr const char* FactoryInterface = "local.Com.ClassFactory";
inline constexpr const char* ObjectInterface = "local.Com.Object";
// The error a sink too many gets.
inline constexpr const char* AdviseLimitError = "local.Com.Error.AdviseLimit";
// The error of a call that cannot wait for the server to be ready: a box of the program waits
// for its user.
inline constexpr const char* WaitingForOperatorError = "local.Com.Error.WaitingForOperator";
// The error a CreateInstance gets from a connection that holds MaxObjectsPerClient objects.
inline constexpr const char* ObjectLimitError = "local.Com.Error.ObjectLimit";

// Text crossing to other programs: Unicode, held as UTF-8.
struct WideString {
    std::string Utf8;
    bool operator==(const WideString&) const = default;
};
using TValue = std::variant<int32_t, uint32_t, WideString>;
using TValues = std::vector<TValue>;

enum class TValueType { Long, ULong, BStr };

struct TParamInfo {
    const char* Name;
    TValueType Type;
};

struct TMethodInfo {
    int DispId;
    const char* Name;
    std::vector<TParamInfo> In;
    std::vector<TParamInfo> Out;
};

struct TTypeInfo {
    std::string ProgId;         // the bus name
    std::string ClassName;      // the factory's path is "/" + ClassName
    std::string Interface;      // the methods' interface
    std::string EventInterface; // the events' interface
    std::string Version;
    std::vector<TMethodInfo> Methods;
    std::vector<TMethodInfo> Events; // arguments in In
    int MaxSinks = 1;
    // Objects one connection may hold at once: a client that never releases stops there.
    int MaxObjectsPerClient = 1000;
};

// An exception an object's method raises; its message goes to the caller.
class EOleException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TComObject {
public:
    TComObject() = default;
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;
    virtual ~TComObject() = default;

    // One method call, with arguments of the declared types; returns the results in their order.
    // Any exception becomes the caller's error reply with the exception's message.
    virtual TValues Invoke(int dispId, const TValues& args) = 0;

    // The event to every advised sink, in the order advised; nothing waits for the sinks.
    void FireEvent(int dispId, const TValues& args);
    int SinkCount() const { return static_cast<int>(FSinks.size()); }
    const std::string& Path() const { return FPath; }

private:
    friend class TClassFactory;
    struct Sink {
        uint32_t Cookie;
        std::string Connection;
    };
    const TTypeInfo* FInfo = nullptr;
    std::string FPath;
    std::string FClient;    // the creator's connection
    std::size_t FIndex = 0; // among its client's objects
    std::vector<Sink> FSinks;
    uint32_t FNextCookie = 1;
};

class TClassFactory {
public:
    using TCreate = std::function<std::unique_ptr<TComObject>()>;
    TClassFactory(TTypeInfo info, TCreate create);
    // Revokes the factory and frees the objects.
    ~TClassFactory();

    // Serves the class on the session bus; false when there is no bus or another process holds
    // the name (nothing is served then).
    bool Register();
    // Until the server is ready, calls of the objects' own methods wait; their replies follow once
    // it is. Creating, releasing and advising act at once. While a box of the program waits for
    // its user (the readiness with it), the calls waiting and those that come are refused at once
    // with WaitingForOperatorError rather than left without an answer.
    void SetReady();
    int ObjectCount() const;
    // After the last object has gone.
    std::function<void()> OnLastRelease;

    struct Impl;

private:
    std::unique_ptr<Impl> P;
};

// The activation file of a ProgID: $XDG_DATA_HOME/dbus-1/services/<ProgID>.service (default
// ~/.local/share/...), which lets the bus start the server by its command line.
std::string ServiceFilePath(const std::string& progId);
// Write or remove the activation file and ask the bus to read its configuration again. Raise
// std::runtime_error with the reason when the file cannot be written or removed.
void RegisterServer(const std::string& progId, const std::vector<std::string>& commandLine);
void UnregisterServer(const std::string& progId);

} // namespace com
