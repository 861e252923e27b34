#pragma once
// The requests of the app's start-up services, its mood tags and its view statistics:
//   "active_client", "get_version" and "check_mood"   signed content requests;
//   "/api/api.mqtt.php"                                 the push-target registration (a GET whose
//                                                       "client_info" arrives encoded twice);
//   "/stat.gif"                                         a view report (a POST with an empty body,
//                                                       everything in the query); answers a GIF.
// The switches ("get_switchs") answer Catalogue::switches.
//
// Sample data read from Catalogue::extras (tests may set it inside withCatalogue):
//   "app_version": {"VersionCode": ..., "Descriptions": ...}
//        the newest version of the app, answered as it stands (a code left out stays out); when
//        absent, the build of the server's settings with its dots removed (the app is up to
//        date) and an empty description.
// The push registration answers {"error": {"code": 0, "msg": ...}}: code 1 when "type" is not
// "add_target" or "target" is missing, code 5 for a key other than the build's "push_key".

#include "devserver/Http.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

class Server;

void installServicesApi(Server& server);

// One view report the statistics server received, its query decoded twice (the app encodes the
// page address and the client information once, then escapes the whole URL once more).
struct StatHit {
    std::string method;
    Pairs values; // in the order sent
    [[nodiscard]] std::optional<std::string> value(std::string_view key) const;
    [[nodiscard]] std::vector<std::string> keys() const;
};

// The hit log: every "/stat.gif" request so far, in order of arrival.
[[nodiscard]] std::vector<StatHit> statHits(const Server& server);

} // namespace devserver
