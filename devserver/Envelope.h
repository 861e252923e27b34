#pragma once
// The envelope of the signed content requests: "client_info" and a signed "json" in the query.

#include "kit/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// MD5 of the parameters' text forms in ascending key order (the null marker and values
// without a text form contribute nothing; "signature" itself is left out), then the signing text.
[[nodiscard]] std::string signatureFor(const kit::Dictionary& params, std::string_view signingText);

struct Envelope {
    std::optional<kit::Dictionary> params;     // the "json" dictionary, when it decoded to one
    std::optional<kit::Dictionary> clientInfo; // the "client_info" dictionary, when it decoded to one
    bool signatureValid = false;
};

// Reads the query values (already decoded once). A value that arrives encoded twice (the
// plain-URL requests escape their whole URL once more) is decoded again.
[[nodiscard]] Envelope openEnvelope(const std::optional<std::string>& clientInfo,
                                    const std::optional<std::string>& json, std::string_view signingText);

// A query target for a signed request ("/api/api.mv.php?client_info=...&json=..."), signed the
// way the app signs. For tests and tools that talk to the devserver without the app.
[[nodiscard]] std::string signedTarget(std::string_view path, const kit::Dictionary& params,
                                       const kit::Dictionary& clientInfo, std::string_view signingText);

} // namespace devserver
