#pragma once
// The one cookie store every request, web view and image load shares. Cookies set by
// an answer go with the next request to their domain. Persistent cookies are saved to a
// user-only file (0600) when a path is set; session cookies live as long as the process.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain; // without a leading "."
    bool includeSubdomains = false;
    std::string path = "/";
    double expires = 0; // seconds since 1970; 0 for a session cookie
    bool secure = false;
    bool httpOnly = false;
};

class CookieStore {
public:
    CookieStore();
    ~CookieStore();
    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

    // The process-wide store (a kit::shared instance).
    static std::shared_ptr<CookieStore> shared();

    // Loads the cookies saved at `path` (if any) and saves there from now on.
    void setPersistentPath(std::string path);
    [[nodiscard]] const std::string& persistentPath() const { return path_; }

    [[nodiscard]] std::vector<Cookie> cookies() const;
    // Cookies whose domain is `host` or a parent domain of it.
    [[nodiscard]] std::vector<Cookie> cookiesForHost(std::string_view host) const;
    void setCookie(const Cookie& cookie);
    // Deletes the cookies whose domain is `host` or one of its subdomains.
    void deleteCookiesForHost(std::string_view host);
    // Deletes every cookie (log-off).
    void clear();
    // Writes the persistent cookies to the file; requests call it after an answer set one.
    void save();

    // For the network worker only: the libcurl share handle behind the store.
    [[nodiscard]] void* shareHandle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

} // namespace kit
