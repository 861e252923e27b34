/*
 * Keeps cookies in a libcurl jar and converts between Cookie values and libcurl's tab-separated
 * lines. Reading goes from lines() through parseLine(); edits go back through command(), as a line
 * from toLine() or as the word ALL, which empties the jar. setPersistentPath() loads a file into
 * the jar and save() writes it. deleteCookiesForHost() and clear() save by themselves, while
 * setCookie() leaves that to the caller.
 */
#include "kit/net/CookieStore.h"

#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace kit {

// libcurl's cookie engine does the matching (domain, path, expiry, secure) and follows
// redirects correctly; the store shares its jar between all transfers through one share
// handle, and reads and edits it through a control handle that never transfers anything.
struct CookieStore::Impl {
    CURLSH* share = nullptr;
    CURL* control = nullptr;
    // One mutex for each kind of data libcurl may ask to lock.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    // An easy handle must not be used by two threads at once, so lines() and command() take turns
    // here. libcurl takes the share's locks inside those calls, after this one.
    mutable std::mutex controlMutex;

    // The access kind is ignored: readers lock as exclusively as writers. self is the Impl given
    // as CURLSHOPT_USERDATA, so an Impl must keep its address.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Impl*>(self)->locks[std::size_t(data) % CURL_LOCK_DATA_LAST].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Impl*>(self)->locks[std::size_t(data) % CURL_LOCK_DATA_LAST].unlock();
    }

    Impl() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        control = curl_easy_init();
        // Joining the share makes the control handle's cookie list the same jar that the transfers
        // use.
        curl_easy_setopt(control, CURLOPT_SHARE, share);
        curl_easy_setopt(control, CURLOPT_COOKIEFILE, "");
    }
    ~Impl() {
        // The handle goes first: libcurl refuses to clean up a share that is still in use.
        curl_easy_cleanup(control);
        curl_share_cleanup(share);
    }

    // Every cookie as libcurl's Netscape-format lines.
    std::vector<std::string> lines() const {
        std::lock_guard g(controlMutex);
        std::vector<std::string> out;
        curl_slist* list = nullptr;
        if (curl_easy_getinfo(control, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
            for (auto* p = list; p; p = p->next)
                out.emplace_back(p->data);
        }
        curl_slist_free_all(list);
        return out;
    }
    void command(const std::string& text) {
        std::lock_guard g(controlMutex);
        curl_easy_setopt(control, CURLOPT_COOKIELIST, text.c_str());
    }
};

namespace {

// Empty fields are kept, also after a last tab, so a cookie with an empty value still has its
// seven fields.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

std::optional<Cookie> parseLine(const std::string& line) {
    auto f = splitTabs(line);
    // Blank lines and plain comment lines have too few fields and are passed over.
    if (f.size() < 7) return std::nullopt;
    Cookie c;
    std::string domain = f[0];
    constexpr std::string_view httpOnly = "#HttpOnly_";
    if (domain.rfind(httpOnly, 0) == 0) {
        c.httpOnly = true;
        domain.erase(0, httpOnly.size());
    }
    // The leading dot is dropped because includeSubdomains carries its meaning; toLine() puts it
    // back.
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    c.domain = domain;
    c.includeSubdomains = f[1] == "TRUE";
    c.path = f[2];
    c.secure = f[3] == "TRUE";
    // Text that is no number gives 0, which save() treats as a session cookie.
    c.expires = double(std::strtoll(f[4].c_str(), nullptr, 10));
    c.name = f[5];
    c.value = f[6];
    return c;
}

// The counterpart of parseLine(). The expiry is cast to an integer because a stream would print a
// large double with an exponent.
std::string toLine(const Cookie& c) {
    std::ostringstream s;
    if (c.httpOnly) s << "#HttpOnly_";
    s << (c.includeSubdomains ? "." : "") << c.domain << '\t' << (c.includeSubdomains ? "TRUE" : "FALSE")
      << '\t' << (c.path.empty() ? "/" : c.path) << '\t' << (c.secure ? "TRUE" : "FALSE") << '\t'
      << static_cast<long long>(c.expires) << '\t' << c.name << '\t' << c.value;
    return s.str();
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    return out;
}

bool domainMatches(std::string_view host, std::string_view domain) {
    auto h = lower(host), d = lower(domain);
    if (h == d) return true;
    return h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 &&
           h[h.size() - d.size() - 1] == '.';
}

} // namespace

CookieStore::CookieStore() : impl_(std::make_unique<Impl>()) {}
CookieStore::~CookieStore() = default;

std::shared_ptr<CookieStore> CookieStore::shared() {
    return kit::shared<CookieStore>();
}

void* CookieStore::shareHandle() const {
    return impl_->share;
}

void CookieStore::setPersistentPath(std::string path) {
    path_ = std::move(path);
    auto text = readStoreText(path_);
    if (!text) return;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        // setCookie() doesn't save, so loading never rewrites the file it reads.
        if (auto c = parseLine(line)) setCookie(*c);
    }
}

std::vector<Cookie> CookieStore::cookies() const {
    std::vector<Cookie> out;
    for (const auto& line : impl_->lines()) {
        if (auto c = parseLine(line)) out.push_back(std::move(*c));
    }
    return out;
}

// Selects by domain alone; path, secure and expiry are not looked at.
std::vector<Cookie> CookieStore::cookiesForHost(std::string_view host) const {
    std::vector<Cookie> out;
    for (auto& c : cookies()) {
        if (lower(c.domain) == lower(host) || (c.includeSubdomains && domainMatches(host, c.domain)))
            out.push_back(std::move(c));
    }
    return out;
}

void CookieStore::setCookie(const Cookie& cookie) {
    if (cookie.name.empty() || cookie.domain.empty()) return;
    impl_->command(toLine(cookie));
}

void CookieStore::deleteCookiesForHost(std::string_view host) {
    auto all = cookies();
    impl_->command("ALL");
    for (const auto& c : all) {
        if (!domainMatches(c.domain, host)) setCookie(c);
    }
    save();
}

void CookieStore::clear() {
    impl_->command("ALL");
    save();
}

void CookieStore::save() {
    if (path_.empty()) return;
    std::string text;
    for (const auto& c : cookies()) {
        if (c.expires <= 0) continue; // session cookies end with the process
        text += toLine(c);
        text += '\n';
    }
    std::error_code ec;
    // An error here is ignored, since the write below fails too if the directory is missing, and
    // that is logged.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    std::string error;
    if (!writeStoreFile(path_, text, &error, 0600)) logWarning("net", "cookies not saved: " + error);
}

} // namespace kit
