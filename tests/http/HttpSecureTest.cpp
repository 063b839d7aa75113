// THttpClient over TLS and IPv6: https URLs once allowed, with the request
// composed as for http, hosts written as IPv6 addresses, and names with
// several addresses.

#include "http/ClassicRules.h"
#include "http/HttpClient.h"
#include "net/TransferSupport.h"

#include "support/TempTree.h"
#include "support/TestCertificates.h"
#include "tests/http/HttpTestSupport.h"
#include "tests/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornakle::testing {
namespace {

class HttpSecure : public ::testing::Test {
protected:
    // Settings that trust the test's authority.
    HttpClientSettings Trusting(RequestRules rules = RequestRules::Classic) const {
        HttpClientSettings settings = TestSettings(rules);
        settings.AllowHttps = true;
        settings.Tls.CaFile = trustedFile;
        return settings;
    }

    LoopbackServer::Options Presenting(TestIdentity identity) const {
        LoopbackServer::Options options;
        options.tls = std::move(identity);
        return options;
    }
    std::string SecureUrlOf(const LoopbackServer& server, const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(server.Port()) + path;
    }

    TestAuthority authority;
    TempTree files;
    std::string trustedFile = [this] {
        files.WriteFile("trusted.pem", authority.CertificatePem());
        return files.Path("trusted.pem");
    }();
    TestClient client{Trusting()};
};

TEST_F(HttpSecure, HttpsRequestGoesOverTlsComposedAsForHttp) {
    LoopbackServer server(Answer(kEmptyOk), Presenting(authority.Issue({"127.0.0.1"})));
    client.Head(SecureUrlOf(server, "/secure?q=1"));
    EXPECT_EQ(client.Last.Number, 200);
    ASSERT_TRUE(server.WaitForFinished(1));
    EXPECT_EQ(server.Received(0), "HEAD /secure?q=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
                                      kAcceptLines + kContentTypeLine + "\r\n");
    EXPECT_EQ(server.HandshakesFailed(), 0);
}

TEST_F(HttpSecure, RedirectionToAPathStaysSecure) {
    LoopbackServer server(
        std::vector<ServerScript>{
            Answer("HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n"),
            Answer(kEmptyOk)},
        Presenting(authority.Issue({"127.0.0.1"})));
    client.Head(SecureUrlOf(server, "/first"));
    EXPECT_EQ(client.Last.Number, 200);
    ASSERT_TRUE(server.WaitForFinished(2));
    EXPECT_EQ(server.Received(1).rfind("HEAD /next HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(server.HandshakesFailed(), 0);
}

TEST_F(HttpSecure, CertificateFailureLeavesWithItsKind) {
    LoopbackServer server(Answer(kEmptyOk), Presenting(TestAuthority::SelfSigned({"127.0.0.1"})));
    const Failure failure = FailureOf<ESockError>([&] { client.Head(SecureUrlOf(server, "/")); });
    EXPECT_EQ(failure, Failure("TLS certificate self-signed", SockFailure::TlsSelfSigned));
    EXPECT_FALSE(client.Connected);
    // Told not to verify, the same server answers.
    HttpClientSettings settings = Trusting();
    settings.Tls.Insecure = true;
    TestClient insecure(settings);
    EXPECT_EQ(insecure.Head(SecureUrlOf(server, "/")).Number, 200);
}

TEST_F(HttpSecure, HttpsThroughAProxyIsRefusedUntilTunnelsExist) {
    LoopbackServer proxy(Answer(kEmptyOk));
    HttpClientSettings settings = Trusting();
    settings.Proxy = "127.0.0.1";
    settings.ProxyPort = proxy.Port();
    TestClient proxied(settings);
    EXPECT_EQ(MessageOf<Exception>([&] { proxied.Head("https://secure.example/"); }),
              "HTTP Secure Socket is not supported through a proxy");
    EXPECT_EQ(proxy.ConnectionsAccepted(), 0);
}

// Under browser rules each pass takes its proxy from the rules of the
// environment: http in the clear with the whole URL (its host in IDNA form,
// its target encoded as a browser does), https through a CONNECT tunnel,
// hosts of no_proxy directly.
TEST_F(HttpSecure, BrowserRulesUseTheEnvironmentsProxyAndTunnelHttps) {
    HttpClientSettings settings = Trusting(RequestRules::Browser);
    LoopbackServer proxy(Answer(kEmptyOk));
    settings.Proxies.HttpProxy =
        "http://user:secret@127.0.0.1:" + std::to_string(proxy.Port()) + "/";
    std::optional<TestClient> browser;
    browser.emplace(settings);
    browser->Head(
        "http://B\xc3\xbc"
        "cher.example/\xc3\xa4 b?q=\"x\"#top");
    EXPECT_EQ(browser->Last.Number, 200);
    const std::string request = RequestHeaderOf(proxy);
    EXPECT_EQ(request.substr(0, request.find("\r\n")),
              "HEAD http://xn--bcher-kva.example/%C3%A4%20b?q=%22x%22 HTTP/1.1");
    EXPECT_NE(request.find("\r\nHost: xn--bcher-kva.example\r\n"), std::string::npos);

    LoopbackServer direct(Answer(kEmptyOk));
    settings.Proxies.NoProxy = "example.org, localhost 127.0.0.1";
    browser.emplace(settings);
    browser->Head(UrlOf(direct, "/d"));
    EXPECT_EQ(browser->Last.Number, 200);
    EXPECT_EQ(proxy.ConnectionsAccepted(), 1) << "no_proxy goes directly";
    EXPECT_EQ(
        RequestHeaderOf(direct).rfind(
            "HEAD /d HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(direct.Port()) + "\r\n", 0),
        0u);

    LoopbackServer tunnel(ServerScript()
                              .ReadUntil("\r\n\r\n")
                              .Send("HTTP/1.1 200 Connection established\r\n\r\n")
                              .StartTls()
                              // The CONNECT ended with a blank line already;
                              // only the tunnelled request says this.
                              .ReadUntil("Connection: close\r\n\r\n")
                              .Send(kEmptyOk)
                              .Hold(),
                          Presenting(authority.Issue({"secure.example"})));
    settings.Proxies.HttpsProxy = "127.0.0.1:" + std::to_string(tunnel.Port());
    browser.emplace(settings);
    browser->Head("https://secure.example/x");
    EXPECT_EQ(browser->Last.Number, 200);
    const std::string tunnelled = tunnel.Received(0);
    EXPECT_EQ(
        tunnelled.rfind("CONNECT secure.example:443 HTTP/1.1\r\nHost: secure.example:443\r\n", 0),
        0u);
    EXPECT_NE(tunnelled.find("\r\n\r\nHEAD /x HTTP/1.1\r\nHost: secure.example\r\n"),
              std::string::npos);
    EXPECT_EQ(tunnel.ServerName(0), "secure.example");

    LoopbackServer refusing(Answer("HTTP/1.1 403 Forbidden\r\n\r\n"));
    settings.Proxies.HttpsProxy = "127.0.0.1:" + std::to_string(refusing.Port());
    browser.emplace(settings);
    EXPECT_THROW(browser->Head("https://secure.example/x"), EProxyError);
}

TEST(HttpIpv6, BracketedAddressIsConnectedAndNamedInTheHostLine) {
    if (!LoopbackServer::Ipv6LoopbackAvailable()) {
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    }
    LoopbackServer::Options options;
    options.address = "::1";
    LoopbackServer server(Answer(kEmptyOk), options);
    TestClient client;
    client.Head("http://[::1]:" + std::to_string(server.Port()) + "/six");
    EXPECT_EQ(client.Last.Number, 200);
    ASSERT_TRUE(server.WaitForFinished(1));
    EXPECT_EQ(RequestHeaderOf(server),
              "HEAD /six HTTP/1.0\r\nHost: [::1]\r\n" + kAcceptLines + kContentTypeLine + "\r\n");
}

// Regression: the time-out that ended the connect to a name's first address
// counted as the user's Abort, so the redirection that followed on the next
// address ended with "Request aborted".
TEST(HttpAddresses, TimeOutOnTheFirstAddressEndsOnlyThatAttempt) {
    LoopbackServer server(std::vector<ServerScript>{
        Answer("HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n"),
        Answer(kEmptyOk)});
    UnansweringPort silent("127.0.0.2", server.Port());
    winsock::SetHostResolverForTesting([](const std::string&,
                                          std::vector<winsock::SOCKADDR_INET>& addresses) {
        addresses = {winsock::NumericAddress("127.0.0.2"), winsock::NumericAddress("127.0.0.1")};
        return 0;
    });
    ScopeExit restore([] { winsock::SetHostResolverForTesting({}); });
    HttpClientSettings settings = TestSettings();
    settings.TimeOut = 200;
    TestClient client(settings);
    client.Head("http://two-addresses.invalid:" + std::to_string(server.Port()) + "/first");
    EXPECT_EQ(client.Last.Number, 200);
    EXPECT_EQ(server.ConnectionsAccepted(), 2);
}

}  // namespace
}  // namespace vornakle::testing
