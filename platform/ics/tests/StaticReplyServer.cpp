// A server that answers every GET with the same small page, built per request the way a program's
// handler would (status, headers and body into the connection's reply). For measuring the
// component with wrk: ics_static_server PORT
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ics/HttpServer.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ics::THttpServer server;
    server.SetAddr("127.0.0.1");
    server.SetPort(argc > 1 ? argv[1] : "0");
    server.SetDocDir(".");
    server.Limits.MaxConnections = 1024;
    const std::string body(612, 'x');
    server.OnGetDocument = [&body](ics::THttpServer&, ics::THttpConnection& c, ics::THttpGetFlag& flags) {
        flags = ics::hgWillSendMySelf;
        ics::THttpReply& reply = c.Reply();
        reply.Start(200);
        reply.Add("Content-Type", "text/html");
        reply.SetLength(612);
        reply.Body().assign(body);
        c.SendStream();
    };
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%d\n", server.BoundPort());
    std::fflush(stdout);
    return app.exec();
}
