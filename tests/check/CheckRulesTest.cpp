// Servers that behave as real sites do, each checked under both rule sets
// by the parallel engine, and what a current check sends and keeps.

#include <sys/stat.h>

#include "check/CheckEngine.h"
#include "check/FileLinks.h"
#include "check/IssuerFetch.h"
#include "check/LinkCheck.h"
#include "check/LinkOutcome.h"
#include "http/HttpClient.h"

#include "support/ContentCodings.h"
#include "support/LoopbackServer.h"
#include "support/TempTree.h"
#include "support/TestCertificates.h"
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vornakle::testing {
namespace {

using namespace std::chrono_literals;

// Reads the request header, answers and closes.
ServerScript Reply(const std::string& reply) {
    return ServerScript().ReadUntil("\r\n\r\n").Send(reply);
}
ServerScript Status(const std::string& statusLine, const std::string& fields = std::string()) {
    return Reply("HTTP/1.1 " + statusLine + "\r\n" + fields + "Content-Length: 0\r\n\r\n");
}
ServerScript Redirect(const std::string& statusLine, const std::string& location,
                      const std::string& fields = std::string()) {
    return Status(statusLine, "Location: " + location + "\r\n" + fields);
}
// Answers Requests requests on one connection, each by its request line
// ("HEAD /x HTTP/1.1"), then closes.
ServerScript Answering(const std::function<std::string(const std::string& line)>& reply,
                       int requests = 1) {
    ServerScript script;
    for (int request = 0; request < requests; ++request) {
        script.Answer(
            [reply](const std::string& text) { return reply(text.substr(0, text.find('\r'))); });
    }
    return script;
}
std::string Empty(const std::string& statusLine, const std::string& fields = std::string()) {
    return "HTTP/1.1 " + statusLine + "\r\n" + fields + "Content-Length: 0\r\n\r\n";
}
// HEAD gets one status, any other request another.
ServerScript ByMethod(const std::string& head, const std::string& other) {
    return Answering(
        [=](const std::string& line) { return Empty(line.starts_with("HEAD ") ? head : other); });
}
// HEAD gets an empty 200, any other request a 200 HTML page with Fields
// and Body.
ServerScript Page(const std::string& fields, const std::string& body) {
    return Answering([=](const std::string& line) {
        return line.starts_with("HEAD ")
                   ? Empty("200 OK")
                   : "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + fields +
                         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    });
}
const std::string kMissingPage = "<title>Page not found</title><h1>Not found</h1>";

// 200 for a request of Target, 404 for any other, to every request on one
// connection.
ServerScript OnlyAt(const std::string& target) {
    return Answering([target](const std::string& line) {
        return Empty(line.find(' ' + target + ' ') != std::string::npos ? "200 OK" : "404 Gone");
    });
}
// A 301 from /old to /new that leaves the connection open, with Fields
// and a body of BodyBytes.
std::string MovedReply(const std::string& fields, std::size_t bodyBytes) {
    return "HTTP/1.1 301 Moved\r\nLocation: /new\r\n" + fields +
           "Content-Length: " + std::to_string(bodyBytes) + "\r\n\r\n" +
           std::string(bodyBytes, 'b');
}
// Answers /old with Moved and any other path with an empty 200, Requests
// times on one connection.
ServerScript MovedSite(const std::string& moved, int requests) {
    return Answering(
        [moved](const std::string& line) {
            return line.find(" /old ") != std::string::npos ? moved : Empty("200 OK");
        },
        requests);
}

struct Verdict {
    std::int32_t status;
    std::string reason;  // token; "none" for an answer

    bool operator==(const Verdict&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Verdict& verdict) {
    return stream << verdict.status << " (" << verdict.reason << ")";
}

// The Issuer kinds: a certificate from an intermediate the server leaves
// out, whose address serves it in DER, in PEM, not at all (404), or in PEM
// after more text than an issuer's body may have.
enum class Transport {
    Plain,
    Trusted,
    SelfSigned,
    IssuerDer,
    IssuerPem,
    IssuerGone,
    IssuerTooLarge
};

std::string IssuerReply(Transport transport, const TestAuthority& intermediate) {
    if (transport == Transport::IssuerGone) {
        return Empty("404 Not Found");
    }
    const std::string pem = intermediate.CertificatePem();
    // One byte over the bound, the certificate whole within what is read.
    const std::string body =
        transport == Transport::IssuerDer
            ? intermediate.CertificateDer()
            : std::string(transport == Transport::IssuerTooLarge ? kMaxIssuerBytes - pem.size() : 0,
                          '.') +
                  "\n" + pem;
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Behaviour {
    std::string name;
    std::vector<ServerScript> scripts;  // connection by connection
    // Appended to the server's address; where it holds "{port}", the link
    // itself with the server's port there.
    std::string path;
    Verdict classic;
    Verdict current;
    Transport transport = Transport::Plain;
    // Requests under current rules that went on a connection a request
    // before them left open.
    int reused = 0;
};

std::vector<ServerScript> Repeated(const ServerScript& script, int count) {
    return std::vector<ServerScript>(static_cast<std::size_t>(count), script);
}

// A chain /0 -> /1 -> ... -> /length answered 200 at its end.
std::vector<ServerScript> Chain(int length) {
    std::vector<ServerScript> scripts;
    for (int hop = 0; hop < length; ++hop) {
        scripts.push_back(Redirect("302 Found", "/" + std::to_string(hop + 1)));
    }
    scripts.push_back(Status("200 OK"));
    return scripts;
}

std::vector<Behaviour> Behaviours() {
    const Verdict ok{200, "none"};
    const Verdict refused{5, "unsupported-scheme"};
    return {
        {"answers 200", {Status("200 OK")}, "/", ok, ok},
        {"HEAD refused with 405, GET answers",
         {ByMethod("405 Method Not Allowed", "200 OK")},
         "/",
         {405, "none"},
         ok},
        {"HEAD refused with 403, GET answers",
         {ByMethod("403 Forbidden", "200 OK")},
         "/",
         {403, "none"},
         ok},
        {"HEAD 404, GET 404 too",
         Repeated(Status("404 Not Found"), 2),
         "/gone",
         {404, "none"},
         {404, "none"}},
        {"HEAD 500, GET 502",
         {ByMethod("500 Oops", "502 Bad Gateway")},
         "/",
         {500, "none"},
         {502, "none"}},
        {"HEAD hangs, GET answers",
         {Answering([](const std::string& line) {
              return line.starts_with("HEAD ") ? std::string() : Empty("200 OK");
          }).Hold()},
         "/",
         {5, "timeout"},
         ok},
        // A GET that read the body would run into the deadline.
        {"HEAD refused, GET answers with an endless body",
         {Answering([](const std::string& line) {
              return line.starts_with("HEAD ")
                         ? Empty("405 No HEAD")
                         : "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n";
          }).Trickle("<p>", 10ms, 0)},
         "/",
         {405, "none"},
         ok},
        {"301 to a path", {Redirect("301 Moved", "/new"), Status("200 OK")}, "/old", ok, ok},
        {"303 See Other",
         {Redirect("303 See Other", "/other"), Status("200 OK")},
         "/",
         {303, "none"},
         ok},
        {"307 to a relative path",
         {Redirect("307 Temporary", "../b/c"), Status("200 OK")},
         "/a/x/y",
         {307, "none"},
         ok},
        {"308 permanent",
         {Redirect("308 Permanent", "/p"), Status("200 OK")},
         "/",
         {308, "none"},
         ok},
        {"302 to itself",
         {Redirect("302 Found", "/self")},
         "/self",
         {5, "redirect-loop"},
         {5, "redirect-loop"}},
        {"302 to itself setting a cookie first",
         {Redirect("302 Found", "/gate", "Set-Cookie: seen=1; Path=/\r\n"), Status("200 OK")},
         "/gate",
         {5, "redirect-loop"},
         ok},
        {"chain of 15", Chain(15), "/0", {5, "too-many-redirects"}, ok},
        {"chain of 25", Chain(25), "/0", {5, "too-many-redirects"}, {5, "too-many-redirects"}},
        {"301 without Location",
         {Status("301 Moved")},
         "/",
         {5, "no-location"},
         {5, "no-location"}},
        {"429 with Retry-After, then 200",
         {Status("429 Too Many", "Retry-After: 1\r\n"), Status("200 OK")},
         "/",
         {429, "none"},
         ok},
        {"429 that persists",
         Repeated(Status("429 Too Many", "Retry-After: 0\r\n"), 4),
         "/",
         {429, "none"},
         {429, "rate-limited"}},
        // A wait beyond the check's deadline is not started.
        {"429 asking for 100 s",
         Repeated(Status("429 Too Many", "Retry-After: 100\r\n"), 2),
         "/",
         {429, "none"},
         {429, "rate-limited"}},
        {"503 with Retry-After, then 200",
         {Status("503 Busy", "Retry-After: 0\r\n"), Status("200 OK")},
         "/",
         {503, "none"},
         ok},
        {"status line without reason phrase",
         {Reply("HTTP/1.1 200\r\n\r\n")},
         "/",
         {5, "malformed-reply"},
         ok},
        {"no blank after the number",
         {Reply("HTTP/1.1 204No Content\r\n\r\n")},
         "/",
         {5, "malformed-reply"},
         {204, "none"}},
        {"location without blank, lower case",
         {Reply("HTTP/1.1 301 Moved\r\nlocation:/x\r\n\r\n"), Status("200 OK")},
         "/",
         {5, "no-location"},
         ok},
        {"folded Location",
         {Reply("HTTP/1.1 302 Found\r\nLocation:\r\n\t/folded\r\n\r\n"), Status("200 OK")},
         "/",
         {5, "no-location"},
         ok},
        {"no status line",
         {Reply("<html>hello</html>\r\n\r\n")},
         "/",
         {5, "malformed-reply"},
         {5, "malformed-reply"}},
        // Interim replies come before the final one; endless ones are none.
        {"100 and 103 with Link lines, then 200",
         {Reply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>; "
                "rel=preload\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")},
         "/",
         {100, "none"},
         ok},
        {"102, then 404",
         Repeated(Reply("HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 404 Gone\r\n\r\n"), 2),
         "/",
         {102, "none"},
         {404, "none"}},
        {"endless interim replies",
         {Reply([] {
             std::string replies;
             while (replies.size() <= THttpClient::kMaxHeaderBytes) {
                 replies += "HTTP/1.1 100 Continue\r\n\r\n";
             }
             return replies;
         }())},
         "/",
         {100, "none"},
         {5, "malformed-reply"}},
        {"a header line of 2 MB",
         {Reply("HTTP/1.1 200 OK\r\nX-Big: " + std::string(2 << 20, 'x') + "\r\n\r\n")},
         "/",
         {5, "malformed-reply"},
         {5, "malformed-reply"}},
        {"a Location of 70 KB",
         {Redirect("301 Moved", "/" + std::string(70000, 'x'))},
         "/",
         {5, "malformed-reply"},
         {5, "malformed-reply"}},
        // A page behind a sign-in is alive; sites that keep programs out
        // cannot be judged; an ordinary refusal stays one.
        {"401 asks for a sign-in",
         Repeated(Status("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n"), 2),
         "/",
         {401, "none"},
         {401, "auth-required"}},
        {"407 from the server itself",
         Repeated(Status("407 Proxy Authentication Required"), 2),
         "/",
         {407, "none"},
         {407, "proxy-auth-required"}},
        {"403 marked as a challenge",
         Repeated(Status("403 Forbidden", "cf-mitigated: challenge\r\n"), 2),
         "/",
         {403, "none"},
         {403, "challenge-header"}},
        {"503 with a challenge page",
         Repeated(Reply("HTTP/1.1 503 Busy\r\nContent-Type: text/html\r\n\r\n<title>Just a "
                        "moment...</title>"),
                  3),
         "/",
         {503, "none"},
         {503, "challenge-page"}},
        {"403 with an ordinary error page",
         Repeated(Reply("HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\n\r\n<title>403 "
                        "Forbidden</title><h1>Forbidden</h1>"),
                  3),
         "/",
         {403, "none"},
         {403, "none"}},
        {"403 from Akamai's wall",
         Repeated(Reply("HTTP/1.1 403 Forbidden\r\nServer: AkamaiGHost\r\nContent-Type: "
                        "text/html\r\n\r\n<TITLE>Access Denied</TITLE>Reference &#35;18.2f.17.9a"),
                  3),
         "/",
         {403, "none"},
         {403, "access-denied-reference"}},
        // The made-up address next to the link asks on the kept connection.
        {"an empty page where a made-up address gets a 404",
         {Answering(
             [](const std::string& line) {
                 return line.find(" /shop/gone ") != std::string::npos
                            ? Empty("200 OK", "Content-Type: text/html\r\n")
                            : Empty("404 Not Found");
             },
             2)},
         "/shop/gone",
         ok,
         {200, "empty-page"}},
        {"a handler that answers any value alike",
         {Answering(
             [](const std::string& line) {
                 const std::string page = "<title>Tube</title><p>This video isn't available</p>";
                 return line.find(" /watch?v=") != std::string::npos
                            ? "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(page.size()) + "\r\n\r\n" + page
                            : Empty("404 Not Found");
             },
             2)},
         "/watch?v=dQw4w9WgXcQ",
         ok,
         {200, "same-as-made-up-address"}},
        {"999 to programs",
         Repeated(Status("999 Denied"), 2),
         "/",
         {999, "none"},
         {999, "bot-status"}},
        // A refresh within 10 s is a redirection: to a removed page, dead.
        {"refresh to a removed page",
         {Answering([](const std::string& line) {
              return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" +
                     std::string(line.starts_with("HEAD ")
                                     ? ""
                                     : "<meta http-equiv=refresh content=\"1; url=/gone\">");
          }),
          Status("404 Not Found")},
         "/old",
         ok,
         {404, "none"}},
        // Navigation a browser makes on its own, as a redirection.
        {"300 to a removed page",
         {Redirect("300 Multiple Choices", "/gone"), Status("404 Not Found")},
         "/",
         {404, "none"},
         {404, "none"}},
        {"300 without Location",
         {Status("300 Multiple Choices")},
         "/",
         {5, "no-location"},
         {300, "none"}},
        {"Refresh header to a removed page",
         {Page("Refresh: 0; url=/gone\r\n", ""), Status("404 Not Found")},
         "/",
         ok,
         {404, "none"}},
        {"page whose only script sends to a removed page",
         {Page("", "<title>Moving</title><script>location.replace('/gone')</script>"),
          Status("404 Not Found")},
         "/",
         ok,
         {404, "none"}},
        {"page with text and a script",
         {Page("", "<p>Welcome</p><script>location.href = '/gone';</script>"),
          Status("404 Not Found")},
         "/",
         ok,
         ok},
        // Coded pages read decoded; one that cannot be decoded is not read.
        {"gzip-coded missing page",
         {Page("Content-Encoding: gzip\r\n", Gzipped(kMissingPage))},
         "/",
         ok,
         {200, "soft-404-title"}},
        {"missing page, then a gzip bomb",
         {Page("Content-Encoding: gzip\r\n", Gzipped(kMissingPage + std::string(64 << 20, ' ')))},
         "/",
         ok,
         {200, "soft-404-title"}},
        {"missing page said to be gzip",
         {Page("Content-Encoding: gzip\r\n", kMissingPage)},
         "/",
         ok,
         ok},
        // Connections kept for the next request: used again while the server
        // keeps them, never where a reply says close or leaves a long body
        // unread, sent anew where the server closed or reset the kept one.
        {"301 on a connection kept open",
         {MovedSite(MovedReply("", 0), 2)},
         "/old",
         ok,
         ok,
         Transport::Plain,
         1},
        {"301 with a short body read past",
         {MovedSite(MovedReply("", 5000), 2)},
         "/old",
         ok,
         ok,
         Transport::Plain,
         1},
        {"301 with a long body left unread",
         {MovedSite(MovedReply("", 100000), 1).Hold(), Status("200 OK")},
         "/old",
         ok,
         ok},
        {"301 saying close, the connection left open",
         {MovedSite(MovedReply("Connection: close\r\n", 0), 1).Hold(), Status("200 OK")},
         "/old",
         ok,
         ok},
        {"301, then the server closes the kept connection",
         {MovedSite(MovedReply("", 0), 1).Close(), Status("200 OK")},
         "/old",
         ok,
         ok},
        {"301, then the kept connection reset before the reply",
         {MovedSite(MovedReply("", 0), 1).ReadUntil("/new").Reset(), Status("200 OK")},
         "/old",
         ok,
         ok},
        // An unasked reply after an error, sent as the next request arrives.
        {"503 asking for a retry, then an unasked 200 as the retry arrives",
         {Status("503 Busy", "Retry-After: 0\r\n").ReadUntil("\r\n\r\nGET ").Send(Empty("200 OK")),
          Status("503 Busy", "Retry-After: 0\r\n")},
         "/",
         {503, "none"},
         {503, "none"}},
        {"301, then a reset of the kept connection and a close of the new one",
         {MovedSite(MovedReply("", 0), 1).ReadUntil("/new").Reset(),
          ServerScript().ReadUntil("\r\n\r\n").Close()},
         "/old",
         {5, "malformed-reply"},
         {5, "malformed-reply"}},
        // The end of a chunked body, its size lines with extensions or a bare
        // line feed, and its trailer; the page read through them.
        {"301 in chunks, then a chunked page",
         {Answering(
             [](const std::string& line) {
                 if (line.starts_with("HEAD ")) {
                     return line.starts_with("HEAD / ")
                                ? Empty("301 Moved", "Location: /index.html\r\n")
                                : Empty("200 OK");
                 }
                 return line.starts_with("GET / ")
                            ? std::string(
                                  "HTTP/1.1 301 Moved\r\nLocation: /index.html\r\n"
                                  "Transfer-Encoding: chunked\r\n\r\n4;x=y\r\nmove\r\n"
                                  "0\r\nX-Trailer: 1\r\n\r\n")
                            : std::string(
                                  "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                  "Transfer-Encoding: Chunked\r\n\r\n"
                                  "f\r\n<title>Page not\r\n7\n found<\n7\r\n/title>"
                                  "\r\n0\r\n\r\n");
             },
             2)},
         "/",
         ok,
         {200, "soft-404-title"},
         Transport::Plain,
         1},
        {"https, trusted",
         {Status("200 OK")},
         "/",
         {5, "unsupported-scheme"},
         ok,
         Transport::Trusted},
        {"https, 301 on a connection kept open",
         {MovedSite(MovedReply("", 0), 2)},
         "/old",
         {5, "unsupported-scheme"},
         ok,
         Transport::Trusted,
         1},
        {"https, a second connection resumes the session",
         {Redirect("301 Moved", "/new", "Connection: close\r\n"), Status("200 OK")},
         "/old",
         {5, "unsupported-scheme"},
         ok,
         Transport::Trusted},
        // Links as people paste them, read as a browser reads them.
        {"a blank before https",
         {Status("200 OK")},
         " https://127.0.0.1:{port}/secure",
         {5, "reset"},
         ok,
         Transport::Trusted},
        {"tabs, line breaks and a trailing blank",
         {OnlyAt("/a/b")},
         "/a\t/\nb ",
         {404, "none"},
         ok},
        {"backslashes", {OnlyAt("/docs/a/b.html")}, "/docs\\a\\b.html", {404, "none"}, ok},
        {"dot segments", {OnlyAt("/a/d")}, "/a/b/../c/%2e/.%2E/d", {404, "none"}, ok},
        {"no slashes after http:",
         {OnlyAt("/x")},
         "http:/127.0.0.1:{port}/x",
         {5, "invalid-url"},
         ok},
        {"IPv4 in hex and two parts", {OnlyAt("/x")}, "http://0x7f.1:{port}/x", ok, ok},
        {"IPv4 as one octal number", {OnlyAt("/x")}, "http://017700000001:{port}/x", ok, ok},
        // Refused before anything is sent: no connection, no lookup.
        {"a sign before the port",
         {Status("200 OK")},
         "http://127.0.0.1:+{port}/",
         ok,
         {5, "invalid-url"}},
        {"301 to javascript:",
         {Redirect("301 Moved", "javascript:alert(1)")},
         "/",
         {5, "invalid-url"},
         {5, "unsupported-scheme"}},
        {"https, self-signed",
         {Status("200 OK")},
         "/",
         {5, "unsupported-scheme"},
         {5, "certificate-self-signed"},
         Transport::SelfSigned},
        // Each issuer's address is asked once in a run, for two sites too.
        {"https, intermediate fetched",
         {Status("200 OK")},
         "/",
         {5, "unsupported-scheme"},
         ok,
         Transport::IssuerDer},
        {"https, intermediate fetched for another site",
         {MovedSite(MovedReply("", 0), 2)},
         "/old",
         {5, "unsupported-scheme"},
         ok,
         Transport::IssuerDer,
         1},
        {"https, intermediate fetched in PEM",
         {Status("200 OK")},
         "/",
         {5, "unsupported-scheme"},
         ok,
         Transport::IssuerPem},
        {"https, intermediate's address answers 404",
         {Status("200 OK")},
         "/",
         {5, "unsupported-scheme"},
         {5, "certificate-unknown-issuer"},
         Transport::IssuerGone},
        {"https, intermediate's address serves too much",
         {Status("200 OK")},
         "/",
         {5, "unsupported-scheme"},
         {5, "certificate-unknown-issuer"},
         Transport::IssuerTooLarge},
        // Addresses no request checks: nothing sent, never bad under
        // current rules; a file of this system looked up ("{dir}" stands
        // for the test's folder, which holds "My File.pdf").
        {"bookmarklet", {}, "javascript:void(0)", refused, {5, "not-web"}},
        {"mail address", {}, "mailto:ann@example.org", refused, {5, "not-web"}},
        {"data address", {}, "data:text/html,<p>hi", refused, {5, "not-web"}},
        {"about:blank", {}, "about:blank", refused, {5, "not-web"}},
        {"ftp", {}, "ftp://127.0.0.1/pub/x.iso", refused, {5, "not-web"}},
        {"file there", {}, "file://{dir}/My%20File.pdf", refused, ok},
        {"file there, by localhost, dot segments and backslashes",
         {},
         "FILE://LocalHost{dir}\\sub\\%2e%2E\\.\\My File.pdf#page=2",
         refused,
         ok},
        {"file missing", {}, "file://{dir}/gone.pdf", refused, {5, "file-missing"}},
        {"file on drive C:", {}, "file:///C:/Users/ann/x.pdf", refused, {5, "other-system"}},
        {"file on a share", {}, "file://server/share/x.pdf", refused, {5, "other-system"}},
        {"Windows path", {}, "c:\\Users\\ann\\x.pdf", refused, {5, "other-system"}},
    };
}

// Runs the engine over urls and waits for every result; Ended: when each
// arrived, from the start.
std::vector<CheckResult> CheckAll(const std::vector<std::string>& urls,
                                  const CheckSettings& settings,
                                  std::vector<std::chrono::milliseconds>* ended = nullptr) {
    std::vector<CheckResult> results(urls.size());
    CheckEngine engine(urls, settings);
    QEventLoop loop;
    const auto started = std::chrono::steady_clock::now();
    engine.OnResult = [&](std::size_t index, const CheckResult& result) {
        results[index] = result;
        if (ended != nullptr) {
            ended->resize(urls.size());
            (*ended)[index] = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
        }
    };
    engine.OnFinished = [&] { loop.quit(); };
    QTimer::singleShot(60s, &loop, &QEventLoop::quit);
    engine.Start();
    loop.exec();
    return results;
}

TEST(CheckRules, ServerBehavioursUnderBothRuleSets) {
    TestAuthority authority;
    const TestAuthority intermediate("Vornakle Test Intermediate", authority);
    TempTree files;
    files.WriteFile("trusted.pem", authority.CertificatePem());
    files.WriteFile("My File.pdf", "%PDF-1.4");
    const std::vector<Behaviour> behaviours = Behaviours();

    for (const CheckRules rules : {CheckRules::Classic, CheckRules::Current}) {
        std::map<Transport, std::unique_ptr<LoopbackServer>> issuerServers;
        const auto issuerAddress = [&](Transport transport) {
            std::unique_ptr<LoopbackServer>& server = issuerServers[transport];
            if (server == nullptr) {
                server =
                    std::make_unique<LoopbackServer>(Reply(IssuerReply(transport, intermediate)));
            }
            return "http://127.0.0.1:" + std::to_string(server->Port()) + "/ca";
        };
        std::vector<std::unique_ptr<LoopbackServer>> servers;
        std::vector<std::string> urls;
        for (const Behaviour& behaviour : behaviours) {
            LoopbackServer::Options options;
            if (behaviour.transport == Transport::Trusted) {
                options.tls = authority.Issue({"127.0.0.1"});
                options.sessions = ServerSessions::Resumable;
            } else if (behaviour.transport == Transport::SelfSigned) {
                options.tls = TestAuthority::SelfSigned({"127.0.0.1"});
            } else if (behaviour.transport != Transport::Plain) {
                options.tls = intermediate.Issue({"127.0.0.1"}, Validity::Current,
                                                 issuerAddress(behaviour.transport));
            }
            // A link no request checks has no server to ask.
            servers.push_back(behaviour.scripts.empty()
                                  ? nullptr
                                  : std::make_unique<LoopbackServer>(behaviour.scripts, options));
            const std::string port =
                servers.back() ? std::to_string(servers.back()->Port()) : std::string();
            std::string url = behaviour.path;
            if (const std::size_t at = url.find("{port}"); at != std::string::npos) {
                url.replace(at, 6, port);
            } else if (url.starts_with('/')) {
                url = (behaviour.transport == Transport::Plain ? "http" : "https") +
                      std::string("://127.0.0.1:") + port + url;
            } else if (const std::size_t dir = url.find("{dir}"); dir != std::string::npos) {
                url.replace(dir, 5, files.Root());
            }
            urls.push_back(url);
        }
        CheckSettings settings;
        settings.Rules = rules;
        settings.Jobs = static_cast<int>(urls.size());
        settings.TimeOutMilliseconds = 2000;
        settings.Tls.CaFile = files.Path("trusted.pem");
        settings.Proxies = ProxyRules();
        const std::vector<CheckResult> results = CheckAll(urls, settings);

        for (std::size_t index = 0; index < behaviours.size(); ++index) {
            const Behaviour& behaviour = behaviours[index];
            const CheckResult& result = results[index];
            const Verdict expected =
                rules == CheckRules::Classic ? behaviour.classic : behaviour.current;
            const std::string token = result.FoundBy.Kind != Signal::None
                                          ? std::string(SignalToken(result.FoundBy.Kind))
                                          : std::string(ReasonToken(result.Reason));
            EXPECT_EQ((Verdict{result.Status.Shown(), token}), expected)
                << behaviour.name << " under " << CheckRulesToken(rules) << ": "
                << ReasonText(result);
            const bool notChecked =
                expected.reason == "not-web" || expected.reason == "other-system";
            EXPECT_EQ(ResultClass(result) == LinkClass::NotChecked, notChecked) << behaviour.name;
            EXPECT_FALSE(notChecked && IsBadResult(result)) << behaviour.name;
            // Every request sent is a hop; the last one's URL is the final
            // one, and an answer is that hop's reply.
            const int accepted = servers[index] ? servers[index]->ConnectionsAccepted() : 0;
            const int connections =
                accepted + (rules == CheckRules::Current ? behaviour.reused : 0);
            if (behaviour.classic.reason != "unsupported-scheme" || rules == CheckRules::Current) {
                EXPECT_EQ(result.Hops.size(), static_cast<std::size_t>(connections))
                    << behaviour.name;
            }
            // The run's sessions outlive each connection: every later one
            // resumes.
            for (int later = 1; behaviour.transport == Transport::Trusted && later < accepted;
                 ++later) {
                EXPECT_TRUE(servers[index]->SessionResumed(static_cast<std::size_t>(later)))
                    << behaviour.name;
            }
            if (!result.Hops.empty()) {
                EXPECT_EQ(result.FinalUrl, result.Hops.back().Url) << behaviour.name;
                if (result.Reason == FailureReason::None) {
                    EXPECT_EQ(LinkStatus::Reply(result.Hops.back().Status), result.Status)
                        << behaviour.name;
                }
            }
            if (expected.reason == "none" && issuerServers.contains(behaviour.transport)) {
                EXPECT_EQ(ReasonText(result), "intermediate certificate fetched from " +
                                                  issuerAddress(behaviour.transport))
                    << behaviour.name;
            }
        }
        for (const auto& [transport, server] : issuerServers) {
            EXPECT_EQ(server->ConnectionsAccepted(), rules == CheckRules::Current ? 1 : 0);
        }
    }
}

// A file this process may not read is said so, not called missing: as
// root, the test's folder is closed to the unprivileged user.
TEST(CheckRules, AFileThatCannotBeReadIsSaidSo) {
    TempTree files;
    files.WriteFile("locked.pdf", "%PDF-1.4");
    ASSERT_EQ(::chmod(files.Path("locked.pdf").c_str(), 0), 0);
    EXPECT_EQ(RunUnprivileged([&] {
                  const CheckResult result = CheckFileLink("file://" + files.Path("locked.pdf"));
                  return result.Reason == FailureReason::FileUnreadable &&
                                 result.Detail == files.Path("locked.pdf") && IsBadResult(result)
                             ? 0
                             : 1;
              }),
              0);
}

// What a current check sends: a browser's request, a GET from the start;
// cookies to their host, for this check only.
TEST(CheckRules, CurrentRequestsLookLikeABrowsersAndKeepCookiesToTheirCheck) {
    LoopbackServer other(Status("200 OK"));
    const std::string otherUrl = "http://localhost:" + std::to_string(other.Port()) + "/o";
    const ServerScript start = Redirect("302 Found", "/next", "Set-Cookie: id=7; HttpOnly\r\n");
    const ServerScript next = Redirect("301 Moved", otherUrl);
    LoopbackServer server({start, next, start, next});
    // Credentials in the URL go to its own origin only.
    const std::string url =
        "http://ann:p%40ss@127.0.0.1:" + std::to_string(server.Port()) + "/start";
    // A path resolved against that URL keeps them, as the URL Standard reads it.
    const std::string nextUrl =
        "http://ann:p%40ss@127.0.0.1:" + std::to_string(server.Port()) + "/next";
    CheckSettings settings;
    settings.Rules = CheckRules::Current;
    settings.UserAgent = "Tester/1.0";
    settings.Proxies = ProxyRules();
    settings.TimeOutMilliseconds = 10000;
    // The user's own lines go to every host, one named as ours in its place.
    settings.ExtraHeaders = {"X-Token: t1", "accept: */*"};
    const std::unique_ptr<THttpClient> made = MakeCheckClient(settings);
    THttpClient& client = *made;

    const CheckResult result = CheckLink(client, url, settings);
    EXPECT_EQ(result.Status, LinkStatus::Reply(200)) << ReasonText(result);
    EXPECT_EQ(result.FinalUrl, otherUrl);
    const std::vector<std::pair<std::string, std::int32_t>> hops = {
        {url, 302}, {nextUrl, 301}, {otherUrl, 200}};
    ASSERT_EQ(result.Hops.size(), hops.size());
    for (std::size_t index = 0; index < hops.size(); ++index) {
        EXPECT_EQ(result.Hops[index].Url, hops[index].first) << index;
        EXPECT_EQ(result.Hops[index].Status, hops[index].second) << index;
    }

    const std::string get = server.Received(0);
    EXPECT_EQ(get.substr(0, get.find("\r\n")), "GET /start HTTP/1.1");
    for (const std::string& line :
         {"Host: 127.0.0.1:" + std::to_string(server.Port()), std::string("User-Agent: Tester/1.0"),
          std::string("Accept-Language: en-US,en;q=0.9"),
          std::string("Accept-Encoding: gzip, deflate, br, zstd")}) {
        EXPECT_NE(get.find("\r\n" + line + "\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(get.find("Cookie:"), std::string::npos);
    EXPECT_EQ(get.find("Accept: text/html"), std::string::npos);
    // HTTP/1.1 keeps the connection open unless a side says otherwise.
    EXPECT_TRUE(get.ends_with("\r\nX-Token: t1\r\naccept: */*\r\n\r\n"));
    EXPECT_NE(other.Received(0).find("\r\nX-Token: t1\r\n"), std::string::npos);
    EXPECT_NE(get.find("\r\nAuthorization: Basic YW5uOnBAc3M=\r\n"), std::string::npos);
    EXPECT_NE(server.Received(1).find("\r\nAuthorization: Basic"), std::string::npos);
    EXPECT_EQ(other.Received(0).find("Authorization"), std::string::npos) << "another origin";
    EXPECT_EQ(get.find("ann"), std::string::npos) << "never in the request line";
    EXPECT_NE(server.Received(1).find("\r\nCookie: id=7\r\n"), std::string::npos)
        << "same check, same host";
    EXPECT_NE(other.Received(0).find("\r\nHost: localhost:"), std::string::npos);
    EXPECT_EQ(other.Received(0).find("Cookie:"), std::string::npos) << "another host";

    // The next check with the same client starts without the cookie.
    CheckLink(client, url, settings);
    EXPECT_EQ(server.Received(2).find("Cookie:"), std::string::npos);
}

// A server that asks for patience holds back the other checks of its host
// until its Retry-After has passed: links a and b start together, one gets
// the 429, the other is done at once and frees a place, which c may take
// only once the second has passed.
TEST(CheckRules, RetryAfterHoldsBackTheHostsOtherChecks) {
    // The other link's answer comes a little later, so that the hold is in
    // place before its place comes free.
    const ServerScript late = ServerScript()
                                  .ReadUntil("\r\n\r\n")
                                  .Pause(500ms)
                                  .Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    LoopbackServer busy({Status("429 Slow down", "Retry-After: 1\r\n"), late, Status("200 OK")});
    const std::string base = "http://127.0.0.1:" + std::to_string(busy.Port());
    CheckSettings settings;
    settings.Rules = CheckRules::Current;
    settings.Jobs = 2;
    settings.PerHost = 2;
    settings.Proxies = ProxyRules();
    std::vector<std::chrono::milliseconds> ended;
    const std::vector<CheckResult> results =
        CheckAll({base + "/a", base + "/b", base + "/c"}, settings, &ended);
    for (const CheckResult& result : results) {
        EXPECT_EQ(result.Status, LinkStatus::Reply(200)) << ReasonText(result);
    }
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_GE(ended[2], 1s) << "c started while the host was held";
    EXPECT_EQ(busy.ConnectionsAccepted(), 4);
}

}  // namespace
}  // namespace vornakle::testing
