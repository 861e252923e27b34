/*
 * Serves the account side of the development server: captcha, login, registration, partner binding
 * and two legal pages. One shared Pages object stands behind the stateful routes and keeps
 * failures, captcha codes, tickets and bindings in memory, while users live in the server's
 * catalogue. A captcha picture must be fetched before a code can be accepted, and the session
 * cookie ties the two together. Registration runs in two steps: the form creates the user and
 * redirects with a ticket, and the callback trades that ticket for the user's json.
 */
#include "devserver/AccountPages.h"

#include "devserver/Catalogue.h"
#include "devserver/Media.h"
#include "devserver/Seeded.h"
#include "devserver/Server.h"

#include "kit/base/Config.h"
#include "kit/base/Crypto.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace devserver {

namespace {

// Used twice by captchaCheck: the request must name exactly this callback, and the answer is a
// script that calls it.
constexpr const char* kCaptchaCallback = "loginForm.checkUserSafeStatusResult";
constexpr const char* kLoginCaptcha = "Qelu_login";
constexpr const char* kRegisterCaptcha = "Qelutamso_reg";
constexpr const char* kSessionCookie = "qsid";
// Both the route and the callback address demanded by registration are built from this, so the
// redirect lands on registrationCallback.
constexpr const char* kCallbackPath = "/reg/callback_json";
// Xored with the catalogue's seed, so the captcha generator does not start from the bare seed
// itself.
constexpr std::uint64_t kCaptchaTag = 0x4341505443484153ull;
// Exactly 32 characters, matching the % 32 in captchaPicture; change both together. I, O, 0 and 1
// are left out because they are easily confused in a picture.
constexpr const char* kCaptchaLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr int kCaptchaWidth = 100;
constexpr int kCaptchaHeight = 44;

// What the pages remember between requests. It lives in memory with the Pages object, so failures,
// open captchas, tickets and bindings are gone after a restart.
struct AccountState {
    std::map<std::string, int> failures;                                 // by account
    std::map<std::pair<std::string, std::string>, std::string> captchas; // (session, t) -> code
    std::map<std::string, std::string> tickets;                          // ticket -> userid
    std::map<std::string, std::string> bindings;                         // "tag:uid" -> userid
    std::uint64_t nextSession = 1;
    std::uint64_t nextTicket = 1;
    std::unique_ptr<Seeded> random;
};

// Refusals of login and bind carry a string code and the text under "msg". Registration uses a
// numeric code and "message", so the two helpers are not interchangeable.
kit::Value reply(const std::string& code, const std::string& message) {
    kit::Value v = kit::Dictionary{};
    v["code"] = code;
    v["msg"] = message;
    return v;
}

kit::Value registerRefusal(int code, const std::string& message) {
    kit::Value v = kit::Dictionary{};
    v["code"] = code;
    v["message"] = message;
    return v;
}

// Walks the Cookie header pair by pair and gives the first value with this exact name, or an empty
// string when there is none. For "a=1; qsid=7" the second round drops the leading space and
// returns "7".
std::string cookieValue(const Request& r, std::string_view name) {
    auto header = r.header("Cookie");
    if (!header) return {};
    std::string_view rest = *header;
    while (!rest.empty()) {
        auto end = rest.find(';');
        std::string_view pair = rest.substr(0, end);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        // Splits at the first '=' only, so a value may itself contain '='. A piece without '=' is
        // passed over.
        if (auto eq = pair.find('='); eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

// The second unescaping the partner does of its registration values ("+" stays).
std::string unescapeAgain(const std::string& value) {
    return kit::url::decode(value).value_or(value);
}

// The first pair with the key wins; a missing key gives an empty string, the same as an empty
// value.
std::string value(const Pairs& pairs, std::string_view key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return {};
}

bool sameCode(const std::string& a, const std::string& b) {
    // An empty code matches nothing, not even another empty one. The equal lengths also keep
    // std::equal from reading past the end of b.
    if (a.size() != b.size() || a.empty()) return false;
    // Letters match in either case, so "ab2c" fits "AB2C". The casts are needed because toupper is
    // undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return std::toupper((unsigned char)x) == std::toupper((unsigned char)y); });
}

// Asks only for text on both sides of the first '@' and no space anywhere: "a@b" passes, while
// "@b", "a@" and "a b@c" do not.
bool looksLikeAccount(const std::string& account) {
    auto at = account.find('@');
    return at != std::string::npos && at > 0 && at + 1 < account.size() && account.find(' ') == std::string::npos;
}

// Adds the user to the catalogue and returns a reference to the stored entry. Adding another user
// may move the entries, so finish with the reference before that.
User& newUser(Catalogue& catalogue, std::string username, std::string password, std::string nickname) {
    User u;
    // Numbered from the count before adding: with three users present the new one gets "90003".
    u.userid = std::to_string(90000 + catalogue.users.size());
    u.username = std::move(username);
    u.password = std::move(password);
    u.nickname = std::move(nickname);
    // Derived from the seed and the userid, so the userid must be set first. The same pair gives
    // the same value again.
    u.userHex = kit::md5Hex("user:" + std::to_string(catalogue.seed) + ":" + u.userid);
    catalogue.users.push_back(std::move(u));
    return catalogue.users.back();
}

class Pages {
public:
    explicit Pages(Server& server) : server_(server) {
        state_.random = std::make_unique<Seeded>(server.catalogue().seed ^ kCaptchaTag);
    }

    // Tells the login form whether it may go on without a code: "(true)" means no captcha is
    // needed, "(false)" that one is. It asks the same needsCaptcha as login, so the two agree.
    Reply captchaCheck(const Request& r) {
        if (r.queryValue("callback").value_or("") != kCaptchaCallback || !r.header("referer"))
            return Reply::text("", "text/javascript; charset=utf-8", 400);
        const std::string account = r.queryValue("email").value_or("");
        return Reply::text(std::string(kCaptchaCallback) + (needsCaptcha(account) ? "(false)" : "(true)"),
                           "text/javascript; charset=utf-8");
    }

    // Draws a fresh code and files it under the session and the kind of form, where takeCaptcha
    // later looks it up. Other kinds get a 404.
    Reply captchaPicture(const Request& r) {
        const std::string t = r.queryValue("t").value_or("");
        if (t != kLoginCaptcha && t != kRegisterCaptcha) return Reply::htmlErrorPage(404);
        std::string session = cookieValue(r, kSessionCookie);
        Reply out;
        // A client without the cookie gets the next session number and must send it back, or its
        // code cannot be found. A client that has one keeps it, and no new cookie is set.
        if (session.empty()) {
            session = std::to_string(state_.nextSession++);
            out.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + session + "; Path=/");
        }
        std::string code;
        for (int i = 0; i < 4; ++i)
            code += kCaptchaLetters[state_.random->next() % 32];
        // Replaces an earlier code of the same session and form, so only the newest picture
        // counts.
        state_.captchas[{session, t}] = code;
        // Also leaves the latest code for each form in the catalogue, whatever the session. The
        // entry is made on first use, and anything other than a dictionary is replaced before it
        // is indexed.
        kit::Value& codes = server_.catalogue().extras["captcha_codes"];
        if (!codes.isDictionary()) codes = kit::Dictionary{};
        codes[t] = code;
        // The code is all the picture is for: its letters stand about as tall as the text
        // typed into the field beside it.
        Reply picture = Reply::resource(
            drawPicture("captcha" + code, code, kCaptchaWidth, kCaptchaHeight, kCaptchaHeight / 2),
            "image/png");
        // This assignment replaces the picture's header list, so Cache-Control has to be added
        // after it.
        picture.headers = std::move(out.headers);
        // A stored picture would show a code that has already been used up or replaced.
        picture.headers.emplace_back("Cache-Control", "no-store");
        return picture;
    }

    // Checks run in order: form fields, captcha if needed, account, password. Success answers with
    // the user's json and a passport cookie.
    Reply login(const Request& r) {
        // The partner forgives spaces around the account, not in the password.
        const std::string account(kit::text::trim(r.formValue("e").value_or("")));
        const std::string password = r.formValue("p").value_or("");
        const std::string domain = server_.settings().text("site_domain");
        if (r.formValue("d").value_or("") != domain || r.formValue("u").value_or("").rfind("json|", 0) != 0 ||
            r.formValue("captcha_type").value_or("") != kLoginCaptcha)
            return Reply::json(reply("-2", "参数错误"));
        // Comes before the account lookup, so a wrong code does not add to the failures. A right
        // one is used up even if the password then turns out wrong.
        if (needsCaptcha(account) && !takeCaptcha(r, kLoginCaptcha, r.formValue("icode").value_or("")))
            return Reply::json(reply("-100512", "验证码错误"));
        Catalogue& c = server_.catalogue();
        const User* user = c.findUserByName(account);
        if (!user) return Reply::json(reply("-100128", "用户不存在"));
        if (user->password != password) {
            // Counted under the trimmed account, the same key needsCaptcha looks up. Names without
            // a user return earlier and are not counted.
            ++state_.failures[account];
            return Reply::json(reply("-1004", "用户名或密码错误"));
        }
        // Success clears the count, so earlier mistakes no longer ask for a captcha.
        state_.failures.erase(account);
        kit::Value v = c.userJson(*user, server_.baseUrl());
        // A number here, unlike the string codes of the refusals above.
        v["code"] = 1;
        Reply out = Reply::json(v);
        out.headers.emplace_back("Set-Cookie", "QPASSPORT=" + kit::md5Hex("passport:" + user->userHex) +
                                                   "; Path=/; HttpOnly");
        return out;
    }

    // Answers in plain text, with "OK" for a name that is free and well formed. It reserves
    // nothing, so registration repeats both checks.
    Reply nameCheck(const Request& r) {
        if (r.formValue("authType").value_or("") != "xidQelucom") return Reply::text("参数错误");
        const std::string account = unescapeAgain(r.formValue("value").value_or(""));
        if (server_.catalogue().findUserByName(account)) return Reply::text("帐号已存在，请直接登录");
        if (!looksLikeAccount(account)) return Reply::text("帐号格式不正确");
        return Reply::text("OK");
    }

    // Creates the user and answers with a redirect instead of the user's json, which the client
    // gets by following it to registrationCallback.
    Reply registration(const Request& r) {
        const std::string account = unescapeAgain(r.formValue("account").value_or(""));
        const std::string password = unescapeAgain(r.formValue("pwd").value_or(""));
        const std::string icode = unescapeAgain(r.formValue("icode").value_or(""));
        const std::string callback = r.formValue("callback").value_or("");
        const std::string attach = unescapeAgain(r.formValue("attach").value_or(""));
        // attach is a form inside a form field: it is unescaped as a whole, split into pairs, and
        // the nickname is then unescaped once more on its own.
        const Pairs attached = decodeForm(attach);
        const std::string nickname = unescapeAgain(value(attached, "nickname"));
        // keyid only has to be present, its value is not looked at. The callback must be this
        // server's own address plus kCallbackPath.
        if (r.formValue("accType").value_or("") != "2" || r.formValue("icodetype").value_or("") != "tamso" ||
            !r.formValue("keyid") || value(attached, "page") != "appReg" ||
            callback != server_.baseUrl() + kCallbackPath)
            return Reply::json(registerRefusal(-2, "参数错误"));
        // Taken before the account, password and nickname are judged, so a refusal for one of
        // those costs the code and the next try needs a new picture.
        if (!takeCaptcha(r, kRegisterCaptcha, icode)) return Reply::json(registerRefusal(-3, "验证码错误"));
        Catalogue& c = server_.catalogue();
        if (c.findUserByName(account)) return Reply::json(registerRefusal(-5, "帐号已存在"));
        if (!looksLikeAccount(account)) return Reply::json(registerRefusal(-6, "帐号格式不正确"));
        // size() counts bytes: 6 and 20 are both accepted, and a Chinese character in UTF-8 takes
        // three of them.
        if (password.size() < 6 || password.size() > 20)
            return Reply::json(registerRefusal(-4, "密码长度应为6-20位"));
        if (nickname.empty()) return Reply::json(registerRefusal(-7, "昵称不能为空"));
        const User& user = newUser(c, account, password, nickname);
        // The running number goes into the hash, so the text hashed differs from one registration
        // to the next.
        const std::string ticket = kit::md5Hex("ticket:" + std::to_string(state_.nextTicket++) + user.userid);
        state_.tickets[ticket] = user.userid;
        Reply out = Reply::text("", "text/html; charset=utf-8", 302);
        // The ticket is plain hexadecimal and needs no escaping in the query.
        out.headers.emplace_back("Location", callback + "?ticket=" + ticket);
        return out;
    }

    // A ticket works once. It is removed before the user is looked up, so a repeated request gets
    // the same refusal as an unknown ticket.
    Reply registrationCallback(const Request& r) {
        auto found = state_.tickets.find(r.queryValue("ticket").value_or(""));
        if (found == state_.tickets.end()) return Reply::json(registerRefusal(-8, "注册信息已失效"));
        // Copied out first, because erasing the entry destroys the string that found points to.
        const std::string userid = found->second;
        state_.tickets.erase(found);
        const User* user = server_.catalogue().findUser(userid);
        if (!user) return Reply::json(registerRefusal(-8, "注册信息已失效"));
        kit::Value v = server_.catalogue().userJson(*user, server_.baseUrl());
        v["code"] = 1;
        v["message"] = "注册成功";
        return Reply::json(v);
    }

    // Signs in a user of a partner service. The first visit creates a local user and remembers the
    // binding; later ones with the same tag and uid return that user.
    Reply bind(const Request& r) {
        const std::string tag = r.queryValue("tag").value_or("");
        const std::string uid = r.queryValue("uid").value_or("");
        const std::string name = r.queryValue("name").value_or("");
        const std::string token = r.queryValue("token").value_or("");
        if ((tag != "qzone" && tag != "sina") || uid.empty() || !r.queryValue("client_info"))
            return Reply::json(reply("-2", "参数错误"));
        // Keys and values are joined without separators in the order name, tag, uid. For name "x",
        // tag "sina" and uid "7" the inner text is "namextagsinauid7"; its hash, a dot and the
        // configured text are then hashed again.
        const std::string expected = kit::md5Hex(kit::md5Hex("name" + name + "tag" + tag + "uid" + uid) + "." +
                                                 server_.settings().text("bind_token_text"));
        if (token != expected) return Reply::json(reply("-3", "token error"));
        Catalogue& c = server_.catalogue();
        // The tag is part of the key, so equal uids from the two services stay separate users.
        const std::string key = tag + ":" + uid;
        const User* user = nullptr;
        if (auto found = state_.bindings.find(key); found != state_.bindings.end()) user = c.findUser(found->second);
        // Also reached when a binding exists but its user is no longer in the catalogue; the
        // binding is then overwritten with the new user.
        if (!user) {
            user = &newUser(c, "", "", name.empty() ? tag + "用户" : name);
            state_.bindings[key] = user->userid;
        }
        kit::Value v = c.userJson(*user, server_.baseUrl());
        v["code"] = 1;
        return Reply::json(v);
    }

    // Static because it needs no account state. The page is fixed, but client_info must be present
    // in the query.
    static Reply terms(const Request& r) {
        if (!r.queryValue("client_info")) return Reply::htmlErrorPage(400);
        return Reply::text("<html><head><title>QeluLyrio 用户服务协议</title>"
                           "<script>document.title = 'scripts never run here';</script></head><body>"
                           "<h1>QeluLyrio 用户服务协议</h1>"
                           "<p>欢迎使用QeluLyrio。注册或登录即表示您同意本协议的全部条款。</p>"
                           "<p>一、您应妥善保管帐号和密码，因您保管不善造成的损失由您自行承担。</p>"
                           "<p>二、您在使用本服务时应遵守法律法规，不得发布侵权或违法的内容。</p>"
                           "<p>三、我们尊重并保护您的个人信息，未经您的同意不会向第三方公开。</p>"
                           "<p>四、本协议的修改将在本页面公布，修改后的协议自公布之日起生效。</p>"
                           "<p><a href=\"/info/privacy.html\">隐私政策</a></p>"
                           "</body></html>",
                           "text/html; charset=utf-8");
    }

    static Reply disclaimer(const Request& r) {
        if (!r.queryValue("client_info")) return Reply::htmlErrorPage(400);
        return Reply::text("<html><head><title>QeluLyrio 免责声明</title>"
                           "<script>document.title = 'scripts never run here';</script></head><body>"
                           "<h1>QeluLyrio 免责声明</h1>"
                           "<p>本应用中的MV均来自网络，版权归原作者所有，仅供欣赏与交流。</p>"
                           "<p>如您认为本应用中的内容侵犯了您的权利，请与我们联系，我们将及时处理。</p>"
                           "<p>因网络、设备等原因造成的播放中断或数据丢失，我们不承担责任。</p>"
                           "<p>使用本应用即表示您已阅读并同意本声明。</p>"
                           "</body></html>",
                           "text/html; charset=utf-8");
    }

private:
    // Two things ask for a captcha: enough failed logins on the account, or its listing under
    // "captcha_accounts" in the catalogue, which applies from the first try.
    bool needsCaptcha(const std::string& account) {
        auto f = state_.failures.find(account);
        if (f != state_.failures.end() && f->second >= kCaptchaAfterFailures) return true;
        // count comes before at, so a missing entry is neither created nor an error. A value that
        // is not an array is ignored, as are items that are not strings.
        if (const kit::Value* list = server_.catalogue().extras.count("captcha_accounts")
                                         ? &server_.catalogue().extras.at("captcha_accounts")
                                         : nullptr;
            list && list->isArray()) {
            for (const kit::Value& v : *list->array())
                if (v.isString() && *v.string() == account) return true;
        }
        return false;
    }

    // A captcha counts once: right or wrong, the client needs a new picture for the next try.
    bool takeCaptcha(const Request& r, const std::string& t, const std::string& typed) {
        // The form is part of the key, so a login picture cannot serve a registration. Without a
        // cookie the session is empty, and captchaPicture stores no code under that, so the answer
        // is false.
        auto found = state_.captchas.find({cookieValue(r, kSessionCookie), t});
        if (found == state_.captchas.end()) return false;
        // Compared before the erase, which would leave found pointing at nothing.
        const bool right = sameCode(found->second, typed);
        state_.captchas.erase(found);
        return right;
    }

    // Held by reference, so the server must outlive the pages.
    Server& server_;
    AccountState state_;
};

} // namespace

// Each stateful route captures the shared pointer, which keeps the one Pages object alive after
// this function returns. A separate object per route would break the flow, since a code drawn by
// one route is checked by another.
void installAccountPages(Server& server) {
    auto pages = std::make_shared<Pages>(server);
    server.route("GET", "/ajax/showQeluCaptcha", [pages](const Request& r) { return pages->captchaCheck(r); });
    server.route("GET", "/getcode.do", [pages](const Request& r) { return pages->captchaPicture(r); });
    server.route("POST", "/t-signin2", [pages](const Request& r) { return pages->login(r); });
    server.route("POST", "/AjaxRegisterAuth.do", [pages](const Request& r) { return pages->nameCheck(r); });
    server.route("POST", "/sb/comQelu-reg", [pages](const Request& r) { return pages->registration(r); });
    server.route("GET", kCallbackPath, [pages](const Request& r) { return pages->registrationCallback(r); });
    server.route("POST", "/cooperate/api/outerLoginBind.php", [pages](const Request& r) { return pages->bind(r); });
    server.route("GET", "/info/mvfwtk.html", [](const Request& r) { return Pages::terms(r); });
    server.route("GET", "/info/mvnrxy.html", [](const Request& r) { return Pages::disclaimer(r); });
}

} // namespace devserver
