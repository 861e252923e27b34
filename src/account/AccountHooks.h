#pragma once
// What the account service and the login sheet need from parts of the app that are built
// after them: the Sina Weibo session and the play history's offline queue. Each is one slot;
// an empty slot does nothing, so the account works before those parts exist. The slots live
// in a process-wide instance that test environments reset.

#include "kit/base/Value.h"

#include <functional>
#include <string>

namespace qelu {

struct AccountHooks {
    // SEAM(Sina Weibo session): the application delegate's session, with the account tools
    // made its delegate: logOut, then logIn. The session answers AccountTools'
    // sinaweiboDidLogOut, sinaweiboDidLogIn, sinaweiboLogInDidCancel and sinaweiboLogInDidFail.
    std::function<void()> sinaWeiboLogOutThenLogIn;
    // SEAM(Sina Weibo session): requestWithURL:params:httpMethod:delegate: with a path of the
    // API ("users/show.json"), its parameters and "GET", the account tools as the request's
    // delegate (requestDidFinishLoading / requestDidFail with the request's URL).
    std::function<void(const std::string& path, const kit::Dictionary& params, const std::string& method)>
        sinaWeiboRequest;
    // SEAM(Sina Weibo session): the session's logOut.
    std::function<void()> sinaWeiboLogOut;
    // SEAM(Sina Weibo session): the session's delegate cleared when it is the account tools.
    std::function<void()> removeSinaWeiBo;
    // SEAM(play history store): PlayRecordManager sharedInstance uploadOfflinePlayRecord.
    std::function<void()> uploadOfflinePlayRecord;
};

// The process-wide slots.
[[nodiscard]] AccountHooks& accountHooks();

} // namespace qelu
