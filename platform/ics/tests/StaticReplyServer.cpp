// A server that answers every GET with the same small page, built per request the way a program's
// handler would (header block and body into the connection's reply buffer). For measuring the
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
        std::string& reply = c.DocStream();
        reply.assign("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 612\r\n\r\n");
        reply.append(body);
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
