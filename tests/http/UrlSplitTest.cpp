#include "http/ProxyRules.h"
#include "http/UrlReference.h"
#include "http/UrlSplit.h"
#include "http/WebHost.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vornakle {
namespace {

struct SplitCase {
    std::string url;
    // Host and Port before the split.
    std::string previousHost;
    std::int32_t previousPort;
    // After it.
    std::string host;
    std::int32_t port;
    std::string path;
    std::string urlAfter;
};

void ExpectSplit(const SplitCase& test, SecureScheme secure) {
    SCOPED_TRACE(test.url);
    std::string url = test.url;
    std::string host = test.previousHost;
    std::int32_t port = test.previousPort;
    std::string path = "stale";
    ParseRequestURL(url, host, port, path, secure);
    EXPECT_EQ(host, test.host);
    EXPECT_EQ(port, test.port);
    EXPECT_EQ(path, test.path);
    EXPECT_EQ(url, test.urlAfter);
}

TEST(ParseRequestURL, SplitsHostPortAndPath) {
    const std::string longPath = "/" + std::string(300, 'p');
    const SplitCase cases[] = {
        {"http://example.com/a/b.html", "", 0, "example.com", 80, "/a/b.html",
         "http://example.com/a/b.html"},
        {"http://example.com:8080/a", "", 0, "example.com", 8080, "/a",
         "http://example.com:8080/a"},
        // No path: "/" is asked for, and the URL gains it.
        {"http://example.com", "", 0, "example.com", 80, "/", "http://example.com/"},
        {"http://example.com/", "", 0, "example.com", 80, "/", "http://example.com/"},
        {"http://example.com:81", "", 0, "example.com", 81, "/", "http://example.com:81/"},
        // Without a scheme the port of the previous request stays.
        {"example.com/a", "", 8000, "example.com", 8000, "/a", "example.com/a"},
        {"example.com/a", "", 0, "example.com", 80, "/a", "example.com/a"},
        {"example.com", "", 0, "example.com", 80, "/", "example.com/"},
        // A path alone keeps host and port (a Location value).
        {"/next?q=1", "old.example", 8080, "old.example", 8080, "/next?q=1", "/next?q=1"},
        // Every scheme but these three means 80; letter case does not matter.
        {"ftp://files.example/pub", "", 0, "files.example", 21, "/pub", "ftp://files.example/pub"},
        {"gopher://g.example/1", "", 0, "g.example", 70, "/1", "gopher://g.example/1"},
        {"GOPHER://g.example/1", "", 0, "g.example", 70, "/1", "GOPHER://g.example/1"},
        {"HTTP://Example.COM/X", "", 8080, "Example.COM", 80, "/X", "HTTP://Example.COM/X"},
        {"news://n.example/", "", 0, "n.example", 80, "/", "news://n.example/"},
        // An explicit port wins over the scheme's.
        {"ftp://files.example:2121/", "", 0, "files.example", 2121, "/",
         "ftp://files.example:2121/"},
        // Host and port without a scheme.
        {"example.com:8081/a", "", 0, "example.com", 8081, "/a", "example.com:8081/a"},
        // Long paths go whole into the request line.
        {"http://h.example" + longPath, "", 0, "h.example", 80, longPath,
         "http://h.example" + longPath},
        // A fragment is the user agent's alone and is never sent.
        {"http://h.example/page#part", "", 0, "h.example", 80, "/page",
         "http://h.example/page#part"},
        {"http://h.example#top", "", 0, "h.example", 80, "/", "http://h.example/#top"},
        // A "//" inside a path names no host.
        {"/a//b", "h.example", 81, "h.example", 81, "/a//b", "/a//b"},
        {"http://h.example/a//b", "", 0, "h.example", 80, "/a//b", "http://h.example/a//b"},
        // A ":" inside a path is no scheme: the port of the pass stays.
        {"/wiki/Help:Contents", "h.example", 8080, "h.example", 8080, "/wiki/Help:Contents",
         "/wiki/Help:Contents"},
        // The host ends at a query right behind it, port or not, scheme or
        // not; the path then starts with "/" in the request and the URL.
        {"http://h.example?q", "", 0, "h.example", 80, "/?q", "http://h.example/?q"},
        {"http://h.example:8080?x=1", "", 0, "h.example", 8080, "/?x=1",
         "http://h.example:8080/?x=1"},
        {"h.example?x", "", 0, "h.example", 80, "/?x", "h.example/?x"},
        {"http://h.example?q#f", "", 0, "h.example", 80, "/?q", "http://h.example/?q#f"},
        // An IPv6 address keeps its brackets, which the "Host" line needs; its
        // colons are no port's.
        {"http://[::1]:8080/x", "", 0, "[::1]", 8080, "/x", "http://[::1]:8080/x"},
        {"http://[2001:db8::1]", "", 0, "[2001:db8::1]", 80, "/", "http://[2001:db8::1]/"},
        {"[::1]:81/a", "", 0, "[::1]", 81, "/a", "[::1]:81/a"},
    };
    for (const SplitCase& test : cases) {
        ExpectSplit(test, SecureScheme::Refused);
    }
}

struct RejectCase {
    const char* url;
    std::string message;
};

TEST(ParseRequestURL, RejectsWhatItCannotServeBeforeTouchingTheHost) {
    const RejectCase cases[] = {
        {"", "Empty URL"},
        {"https://secure.example/", "HTTP Secure Socket is not supported"},
        {"HTTPS://secure.example/", "HTTP Secure Socket is not supported"},
        {"HtTpS://secure.example", "HTTP Secure Socket is not supported"},
    };
    for (const RejectCase& test : cases) {
        SCOPED_TRACE(test.url);
        std::string url = test.url;
        std::string host = "kept";
        std::int32_t port = 0;
        std::string path;
        try {
            ParseRequestURL(url, host, port, path);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError&) {
            ADD_FAILURE() << "a conversion error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), test.message);
        }
        EXPECT_EQ(host, "kept");
        EXPECT_EQ(url, test.url);
    }
}

TEST(ParseRequestURL, HttpsWhenAllowedTakesPort443UnlessTheUrlNamesOne) {
    const SplitCase cases[] = {
        {"https://h.example/p", "", 8080, "h.example", 443, "/p", "https://h.example/p"},
        {"HTTPS://h.example:8443", "", 0, "h.example", 8443, "/", "HTTPS://h.example:8443/"},
        {"https://[::1]/", "", 0, "[::1]", 443, "/", "https://[::1]/"},
        // A path keeps the port of the pass before, 443 included.
        {"/next", "h.example", 443, "h.example", 443, "/next", "/next"},
    };
    for (const SplitCase& test : cases) {
        ExpectSplit(test, SecureScheme::Allowed);
    }
}

TEST(UrlScheme, IsTheLowerCaseTextBeforeAColonThatNoSlashPrecedes) {
    const std::pair<const char*, const char*> cases[] = {
        {"HTTPS://h/", "https"},
        {"http://h:80/", "http"},
        {"h.example:80/x", "h.example"},
        {"/a:b", ""},
        {"h/a:b", ""},
        {"", ""},
    };
    for (const auto& [url, scheme] : cases) {
        EXPECT_EQ(UrlScheme(url), scheme) << url;
    }
}

TEST(ParseRequestURL, PortThatIsNoNumberIsAConversionError) {
    const RejectCase cases[] = {
        {"mailto:someone@example.com", "'someone@example.com' is not a valid integer value"},
        {"http://h.example:abc/", "'abc' is not a valid integer value"},
        {"http://h.example:/", "'' is not a valid integer value"},
        {"http://user:secret@h.example/", "'secret@h.example' is not a valid integer value"},
        // Only 16 bits of a port reach the socket: 65616 would connect to 80.
        {"http://h.example:65616/", "'65616' is not a valid port number"},
        {"http://h.example:0/", "'0' is not a valid port number"},
        {"http://h.example:-1/", "'-1' is not a valid port number"},
        {"http://h.example:99999999999999999999/",
         "'99999999999999999999' is not a valid port number"},
    };
    for (const RejectCase& test : cases) {
        SCOPED_TRACE(test.url);
        std::string url = test.url;
        std::string host;
        std::int32_t port = 0;
        std::string path;
        try {
            ParseRequestURL(url, host, port, path);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), test.message);
        }
    }
}

TEST(ParseRequestURL, Rfc3986AuthoritySplitsUserInformationOffAndNeedsAHost) {
    // Each row: a URL, and the host, port and user information it gives
    // (no host: refused with EConvertError).
    const struct {
        const char* url;
        const char* host;
        std::int32_t port;
        const char* userInfo;
    } cases[] = {
        {"http://ann:p%40ss@h.example:8080/x", "h.example", 8080, "ann:p%40ss"},
        {"http://ann:p@ss@h.example/x", "h.example", 80, "ann:p@ss"},
        {"http://u@[::1]:81/", "[::1]", 81, "u"},
        {"http://h.example:/x", "h.example", 80, ""},
        {"http:///x", nullptr, 0, ""},
        {"http://u@/x", nullptr, 0, ""},
        {"http://[::1:8805/x", nullptr, 0, ""},
    };
    for (const auto& row : cases) {
        std::string url = row.url;
        std::string host;
        std::int32_t port = 0;
        std::string path;
        std::string userInfo;
        const auto split = [&] {
            ParseRequestURL(url, host, port, path, SecureScheme::Refused, AuthorityRule::Rfc3986,
                            &userInfo);
        };
        if (row.host == nullptr) {
            EXPECT_THROW(split(), EConvertError) << row.url;
            continue;
        }
        split();
        EXPECT_EQ(host + ":" + std::to_string(port) + " " + userInfo,
                  row.host + (":" + std::to_string(row.port)) + " " + row.userInfo);
    }
}

TEST(ParseRequestURL, SignedPortsAndTheHighestPort) {
    std::string url = "http://h.example:+8080/";
    std::string host;
    std::int32_t port = 0;
    std::string path;
    ParseRequestURL(url, host, port, path);
    EXPECT_EQ(port, 8080);
    url = "http://h.example:65535";
    ParseRequestURL(url, host, port, path);
    EXPECT_EQ(port, 65535);
}

TEST(WithoutFragment, CutsAtTheFirstHash) {
    EXPECT_EQ(WithoutFragment("http://h/p#a#b"), "http://h/p");
    EXPECT_EQ(WithoutFragment("http://h/p"), "http://h/p");
}

// RFC 3986 section 5.4, every example with its base "http://a/b/c/d;p?q".
TEST(ResolveReference, FollowsTheExamplesOfRfc3986) {
    const std::pair<const char*, const char*> cases[] = {
        // 5.4.1 normal examples.
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // 5.4.2 abnormal examples (the strict parser's results).
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [reference, target] : cases) {
        EXPECT_EQ(ResolveReference("http://a/b/c/d;p?q", reference), target) << reference;
    }
    // A base with an authority and no path merges below the root.
    EXPECT_EQ(ResolveReference("http://h.example", "page2"), "http://h.example/page2");
}

TEST(LinkScheme, NamesTheSchemeButNotAHostWithAPort) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/", "http"},
        {"HTTP://h/", "http"},
        {"ftp://h/pub", "ftp"},
        {"mailto:a@b", "mailto"},
        {"javascript:void(0)", "javascript"},
        {"file:///etc", "file"},
        {"gopher://h:70/", "gopher"},
        {"h.example:8080/x", ""},
        {"localhost:80", ""},
        {"h:8080?q", ""},
        {"h.example/a:b", ""},
        {"/path", ""},
        {"", ""},
        {"1abc:x", ""},
    };
    for (const auto& [url, scheme] : cases) {
        EXPECT_EQ(LinkScheme(url), scheme) << url;
    }
    EXPECT_TRUE(IsRequestableScheme("http"));
    EXPECT_FALSE(IsRequestableScheme("ftp"));
    EXPECT_FALSE(IsRequestableScheme("https"));
    EXPECT_TRUE(IsRequestableScheme("https", SecureScheme::Allowed));
    EXPECT_FALSE(IsRequestableScheme("ftp", SecureScheme::Allowed));
}

TEST(EncodedRequestTarget, EncodesWhatCouldAddWordsOrLines) {
    const std::pair<std::string, std::string> cases[] = {
        {"/ok", "/ok"},
        {"/a%20b?x=%C3%A9", "/a%20b?x=%C3%A9"},
        {"/ok HTTP/1.1", "/ok%20HTTP/1.1"},
        {"/a\tb\r\nX: y", "/a%09b%0D%0AX:%20y"},
        {std::string("/z\0\x7f", 4), "/z%00%7F"},
        {"/caf\xc3\xa9", "/caf%C3%A9"},
        {"/q?a=<b>&c=\"d\"", "/q?a=<b>&c=\"d\""},
    };
    for (const auto& [target, encoded] : cases) {
        EXPECT_EQ(EncodedRequestTarget(target), encoded) << target;
    }
    // A browser encodes a few more, differently in path and query.
    const std::pair<std::string, std::string> browserCases[] = {
        {"/ok", "/ok"},
        {"/a%20b?x=%C3%A9&%zz", "/a%20b?x=%C3%A9&%zz"},
        {"/a b\t\r\n", "/a%20b%09%0D%0A"},
        {"/caf\xc3\xa9", "/caf%C3%A9"},
        {"/<`{x}'\">", "/%3C%60%7Bx%7D'%22%3E"},
        {"/p?<`{x}'\">", "/p?%3C`{x}%27%22%3E"},
    };
    for (const auto& [target, encoded] : browserCases) {
        EXPECT_EQ(BrowserRequestTarget(target), encoded) << target;
    }
}

TEST(ParseWebHost, NamesOutsideAsciiGoInTheirIdnaFormAndAddressesInTheirOwn) {
    const std::pair<std::string, std::string> cases[] = {
        {"example.com", "example.com"},
        {"Example.COM", "example.com"},
        {"[::1]", "[::1]"},
        {"[0:0::1:0:0:0]", "[::1:0:0:0]"},
        {"0x7f.1", "127.0.0.1"},
        {"192.0x00A80001", "192.168.0.1"},
        {"%e2%98%83", "xn--n3h"},
        // Non-transitional: the capital sharp s stays a sharp s.
        {"\xe1\xba\x9e.com", "xn--zca.com"},
        {"a_b--c.\xc3\xbc", "a_b--c.xn--tda"},
        {"b\xc3\xbc"
         "cher.example",
         "xn--bcher-kva.example"},
        {"\xe4\xbe\x8b\xe3\x81\x88.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88", "xn--r8jz45g.xn--zckzah"},
    };
    for (const auto& [host, ace] : cases) {
        EXPECT_EQ(ParseWebHost(host, HostKind::Special).value_or("(failure)"), ace) << host;
    }
    for (const char* refused :
         {"bad\xff\xfe.example", "a^b", "1.2.3.256", "0x100000000", "[1::2::3]"}) {
        EXPECT_FALSE(ParseWebHost(refused, HostKind::Special)) << refused;
    }
}

TEST(ProxyFor, ChoosesBySchemeAndHonoursNoProxy) {
    struct Case {
        ProxyRules rules;
        bool secure;
        std::string host;
        std::int32_t port;
        std::optional<ProxyAddress> proxy;
    };
    const ProxyRules both{"http://proxy.lan:3128/", "secure.lan:8443", ""};
    const Case cases[] = {
        {both, false, "example.com", 80, ProxyAddress{"proxy.lan", 3128}},
        {both, true, "example.com", 443, ProxyAddress{"secure.lan", 8443}},
        {{"http://proxy.lan", "", ""}, false, "example.com", 80, ProxyAddress{"proxy.lan", 80}},
        {{"http://proxy.lan", "", ""}, true, "example.com", 443, std::nullopt},
        {{"user:pw@[::1]:9000", "", ""}, false, "x", 80, ProxyAddress{"[::1]", 9000}},
        {{"http://proxy.lan:http", "", ""}, false, "x", 80, std::nullopt},
        {{"p:1", "", "*"}, false, "example.com", 80, std::nullopt},
        {{"p:1", "", "example.com"}, false, "WWW.Example.com", 80, std::nullopt},
        {{"p:1", "", ".example.com"}, false, "example.com", 80, std::nullopt},
        {{"p:1", "", "example.com"}, false, "badexample.com", 80, ProxyAddress{"p", 1}},
        {{"p:1", "", "a.org, example.com:8080"}, false, "example.com", 8080, std::nullopt},
        {{"p:1", "", "a.org, example.com:8080"}, false, "example.com", 80, ProxyAddress{"p", 1}},
        {{"p:1", "", "127.0.0.1 [::1]"}, false, "[::1]", 80, std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ProxyFor(test.rules, test.secure, test.host, test.port), test.proxy)
            << test.rules.HttpProxy << " / " << test.rules.NoProxy << " / " << test.host;
    }
}

}  // namespace
}  // namespace vornakle
