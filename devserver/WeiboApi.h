#pragma once
// The Sina Weibo open platform's API as the app meets it, under "/2/" of the "weibo" host:
//
//   POST /2/oauth2/access_token        client_id, client_secret, grant_type, redirect_uri, code
//        -> {"access_token", "remind_in" (text), "expires_in" (number), "uid" (text)}; the
//           client id, secret and redirect URI must be the build's ("sina_app_key",
//           "sina_app_secret", "sina_redirect_uri"), the grant "authorization_code"
//   GET  /2/users/show.json?uid&access_token      -> the user {"id", "idstr", "screen_name",
//           "name", "avatar_large", "profile_image_url"}
//   POST /2/statuses/upload_url_text.json  status, url, access_token -> the new status
//           {"id", "idstr", "text", "original_pic", "created_at", "user"}; the same text twice
//           from one user is refused with 20019
//   POST /2/friendships/create.json   uid | screen_name, access_token -> the followed user;
//           following the same user again is refused with 20506
//
// Refusals are {"error", "error_code", "request", "error_description"} with HTTP status 400
// (403 for the token): a token that is missing or unknown gives 21332, one past its lifetime
// 21327, a missing parameter 10016, an unknown user 20003, a bad client 21324 (21323 for a
// bad request).
//
// Sample data in Catalogue::extras (tests may set them inside withCatalogue):
//   "weibo_user":     {"uid", "name"}   the account the authorization page logs in
//   "weibo_token":    {"remind_in": seconds or null (left out), "expires_in": seconds or
//                     null}            the lifetime the token answer gives
//   "weibo_statuses": [{"uid", "text", "url"}, ...]   the posted statuses (written here)

namespace devserver {

class Server;

inline constexpr const char* kWeiboDefaultUid = "1840273651";
inline constexpr const char* kWeiboDefaultName = "微博听众";
inline constexpr int kWeiboTokenLifetime = 157679999;

void installWeiboApi(Server& server);

} // namespace devserver
