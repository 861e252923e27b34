// Where a redirect may lead: never from https down to http, and for a request that names a
// rule (one that carries a credential) only where the rule allows. A refused hop is the
// request's transport failure; nothing reaches the hop, and the log names hosts only.

#include "NetFixture.h"

#include "kit/base/Log.h"
#include "kit/base/Url.h"
#include "kit/net/HttpRequest.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace kit_net_test {
namespace {

using kit::HttpFailure;
using kit::HttpRequest;

// A self-signed certificate for 127.0.0.1 (its own authority) and its key, as PEM files.
bool writeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
    // The deleters free both objects on every return, the early failures included.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) return false;
    // X.509 counts versions from zero, so 2 means version 3, the one that allows the extensions
    // added below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago (3600 s) until a day from now (86400 s), so a small clock difference
    // does not make it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject, matching the names set above.
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    // Clients match an IP address against the subject alternative name, and CA:TRUE lets the same
    // file serve as the authority that vouches for the server.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!ext) return false;
        // The certificate takes its own copy of the extension, so this one is still ours to free.
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (!X509_sign(cert.get(), key.get(), EVP_sha256())) return false;
    std::FILE* c = std::fopen(certPath.c_str(), "w");
    std::FILE* k = std::fopen(keyPath.c_str(), "w");
    // The null cipher writes the key unencrypted, so the server can load it without a passphrase.
    const bool ok = c && k && PEM_write_X509(c, cert.get()) &&
                    PEM_write_PrivateKey(k, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    if (c) std::fclose(c);
    if (k) std::fclose(k);
    return ok;
}

// A loopback https server: "/echo" answers "ok", "/goto" redirects as the plain server's does.
class TlsServer {
public:
    TlsServer(const std::string& cert, const std::string& key) : server_(cert.c_str(), key.c_str()) {
        server_.set_keep_alive_timeout(1);
        server_.Get("/echo", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        auto redirectTo = [](const httplib::Request& req, httplib::Response& res) {
            // Status and target both come from the query, so each request picks its own redirect;
            // a missing or non-numeric code makes stoi throw.
            res.status = std::stoi(req.get_param_value("code"));
            res.set_header("Location", req.get_param_value("to"));
        };
        server_.Get("/goto", redirectTo);
        server_.Post("/goto", redirectTo);
        // Binding before the thread starts means the port is known as soon as the constructor
        // returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~TlsServer() {
        // Stopping makes the listening call return; without it the join would wait forever.
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] bool valid() const { return server_.is_valid() && port_ > 0; }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

// Adds an https server to the plain one, has the shared engine accept its certificate, and
// collects the log as text. The engine and the log sink outlive a single test, so TearDown puts
// both back before the members they depend on are gone.
class RedirectTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // The files must exist before the server loads them and before the engine is pointed at
        // the certificate.
        ASSERT_TRUE(writeSelfSignedCertificate(path("cert.pem"), path("key.pem")));
        tls_ = std::make_unique<TlsServer>(path("cert.pem"), path("key.pem"));
        ASSERT_TRUE(tls_->valid());
        kit::HttpEngine::shared()->setCertificateAuthorityFile(path("cert.pem"));
        kit::setLogSink([this](kit::LogLevel, std::string_view area, std::string_view message) {
            // Messages may come from another thread while the test reads the log, so both sides
            // take the lock.
            std::lock_guard g(logMutex_);
            log_ += std::string(area) + ": " + std::string(message) + "\n";
        });
    }
    void TearDown() override {
        // The sink holds this fixture's address, so it is removed first, before anything is torn
        // down.
        kit::setLogSink(nullptr);
        kit::HttpEngine::shared()->setCertificateAuthorityFile({});
        tls_.reset();
        NetTest::TearDown();
    }
    [[nodiscard]] std::string log() {
        std::lock_guard g(logMutex_);
        return log_;
    }

    std::unique_ptr<TlsServer> tls_;
    std::mutex logMutex_;
    std::string log_;
};

// Only the loopback address by number: a stand-in for the rule a credential's first URL passed.
bool onlyByNumber(std::string_view url) {
    // A search limited to position 0 is a prefix test. The colon ends the host, so a longer name
    // that begins with the same digits does not match, and neither does localhost, though it leads
    // to the same machine.
    return url.rfind("http://127.0.0.1:", 0) == 0 || url.rfind("https://127.0.0.1:", 0) == 0;
}

// Runs each case from the first URL to its outcome. A taken hop must finish with the target's
// answer; a refused one must fail, leave the request counts unchanged, write no file and log one
// line naming both hosts.
TEST_F(RedirectTest, HttpsNeverStepsDownAndARuleHoldsAtEveryHop) {
    // A recognisable mark placed in target queries and in posted values, so that one search of the
    // log at the end finds a leak from either.
    const std::string secret = "p=SECRET-7f3a";
    const std::string plainEcho = server_.url("/echo?" + secret);
    const std::string plainHost = "127.0.0.1:" + std::to_string(server_.port());
    const std::string tlsHost = "127.0.0.1:" + std::to_string(tls_->port());
    enum class Kind { Get, Post, Download };
    struct Case {
        std::string name;
        std::string from; // the first URL, which answers with the redirect
        Kind kind;
        bool rule;
        // Otherwise the host and port exactly as the log should name them.
        std::string refusedHop; // empty: the hop is taken
    };
    auto via = [](const std::string& first, int code, const std::string& to) {
        // The target is encoded because its own "?" and "&" would otherwise be read as part of the
        // outer query. With code 302 the result is the first URL, then "?code=302&to=" and the
        // encoded target.
        return first + "?code=" + std::to_string(code) + "&to=" + kit::url::encodeComponent(to);
    };
    // Five cases are refused and four taken. The 301 case has a rule that accepts the plain target
    // by its prefix, yet expects a refusal, so the ban on stepping down must hold apart from any
    // rule. The localhost case stays on http, so there only the rule can refuse.
    const std::vector<Case> cases = {
        {"https GET 302 down to http", via(tls_->url("/goto"), 302, plainEcho), Kind::Get, false, plainHost},
        {"https POST 307 down to http", via(tls_->url("/goto"), 307, plainEcho), Kind::Post, false,
         plainHost},
        {"https download 302 down to http", via(tls_->url("/goto"), 302, server_.url("/file")),
         Kind::Download, false, plainHost},
        {"https down to http with a rule that would pass it", via(tls_->url("/goto"), 301, plainEcho),
         Kind::Get, true, plainHost},
        {"https to https", via(tls_->url("/goto"), 302, tls_->url("/echo")), Kind::Get, false, ""},
        {"http up to https", via(server_.url("/goto"), 302, tls_->url("/echo")), Kind::Get, true, ""},
        {"http to http", via(server_.url("/goto"), 307, server_.url("/echo")), Kind::Post, false, ""},
        {"http to a hop the rule refuses",
         via(server_.url("/goto"), 307,
             "http://localhost:" + std::to_string(server_.port()) + "/echo?" + secret),
         Kind::Post, true, "localhost:" + std::to_string(server_.port())},
        {"http to a hop the rule passes", via(server_.url("/goto"), 307, server_.url("/echo")), Kind::Post,
         true, ""},
    };
    server_.fileBytes = "the whole file";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts and log grow across the cases, so each case notes where it starts and judges only
        // what it adds.
        const int echoes = server_.count("/echo");
        const int files = server_.count("/file");
        const std::size_t logFrom = log().size();
        bool finished = false, failed = false;
        kit::HttpError error;
        auto r = HttpRequest::make(c.from);
        if (c.kind == Kind::Post) r->addPostValue("p", "SECRET-7f3a");
        if (c.kind == Kind::Download) {
            r->setDownloadDestinationPath(path("file.bin"));
            r->setTemporaryFileDownloadPath(path("file.bin.part"));
        }
        if (c.rule) r->setRedirectRule(&onlyByNumber);
        r->setFinishedHandler([&](HttpRequest&) { finished = true; });
        r->setFailedHandler([&](HttpRequest& req) {
            failed = true;
            // The error is copied out so that it can be checked after the handler has returned.
            error = req.error();
        });
        r->start();
        ASSERT_TRUE(until([&] { return finished || failed; }));
        if (c.refusedHop.empty()) {
            EXPECT_TRUE(finished);
            // A 307 keeps the method, so a POST that starts at the plain server arrives as a POST
            // and is answered "posted". The other taken cases are GETs and read "ok"; the POST
            // that starts on https is refused and never gets here.
            EXPECT_EQ(r->responseString(),
                      c.kind == Kind::Post && c.from.rfind("http:", 0) == 0 ? "posted" : "ok");
            continue;
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(error.kind, HttpFailure::Transport);
        EXPECT_EQ(error.description, HttpRequest::kRedirectRefusedDescription);
        // The plain server's counts cover every refused target, since the localhost hop uses its
        // port too.
        EXPECT_EQ(server_.count("/echo"), echoes) << "nothing reached the refused hop";
        EXPECT_EQ(server_.count("/file"), files) << "nothing reached the refused hop";
        EXPECT_FALSE(std::filesystem::exists(path("file.bin")));
        // The log should name the server that sent the redirect, which follows from the scheme of
        // the first URL.
        const std::string from = c.from.rfind("https:", 0) == 0 ? tlsHost : plainHost;
        // The newline the sink adds is part of the match, so the message must end right after the
        // refused host, with no path or query behind it.
        EXPECT_NE(log().find("net: refused a redirect from " + from + " to " + c.refusedHop + "\n", logFrom),
                  std::string::npos)
            << log().substr(logFrom);
    }
    // Searches the log of all cases together, those whose hop was taken included.
    EXPECT_EQ(log().find("SECRET"), std::string::npos) << log();
}

} // namespace
} // namespace kit_net_test
