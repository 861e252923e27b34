#pragma once
// The error an outside kit reports: a domain, a code, a description and, where the service
// sent one, its own error dictionary in userInfo (the Weibo client keeps it under "error").

#include "kit/base/Value.h"

#include <string>

namespace kit {

struct ServiceError {
    std::string domain;
    int code = 0;
    std::string description;
    Dictionary userInfo;
};

} // namespace kit
