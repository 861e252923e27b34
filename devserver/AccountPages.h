#pragma once
// The account partner's pages and the site's account pages, as the app meets them:
//
//   GET  /ajax/showQeluCaptcha?callback=..&email=..&rand=..   (header "referer")
//        "<callback>(false)" when the account must type a captcha, else "<callback>(true)"
//   GET  /getcode.do?t=Qelu_login|Qelutamso_reg&rnd=..        a captcha picture (PNG); the code
//        belongs to the client's "qsid" cookie (set here when missing) and to "t"
//   POST /t-signin2              e, p, d, u, icode, captcha_type -> {"code", user record}
//   POST /AjaxRegisterAuth.do    authType, value               -> "OK" | "帐号已存在..." | error text
//   POST /sb/comQelu-reg         account, pwd, icode, accType, keyid, callback, icodetype, attach
//        a refusal answers {"code", "message"}; a new account is answered by a redirect to
//        the callback with a one-time ticket
//   GET  /reg/callback_json?ticket=..                          -> {"code": 1, user record}
//   POST /cooperate/api/outerLoginBind.php?tag&uid&name&token&client_info
//        the token must be MD5(MD5("name"+name+"tag"+tag+"uid"+uid) + "." + the build's
//        "bind_token_text"); a social identity seen first gets a new site account
//   GET  /info/mvfwtk.html?client_info=..                      the terms page (HTML)
//   GET  /info/mvnrxy.html?client_info=..                      the disclaimer page (HTML)
//
// Login codes: 1, -1004 wrong password, -100128 no such user, -100512 captcha wrong or
// missing, -2 bad request (codes other than 1 go out as text, as the partner sends them).
// The registration form's values arrive escaped twice (the client's lenient escaping, then the
// form's): they are unescaped once more here, "+" kept as it is.
//
// Sample data in Catalogue::extras (tests may set them inside withCatalogue):
//   "captcha_accounts": [account, ...]   accounts that always need a captcha
//   "captcha_codes":    {t: code}        the code of the newest captcha picture of each kind
//                                        (written here, for tests and demos)
// An account needs a captcha after kCaptchaAfterFailures wrong passwords in a row.

namespace devserver {

class Server;

inline constexpr int kCaptchaAfterFailures = 2;

void installAccountPages(Server& server);

} // namespace devserver
